use all_tuples::all_tuples_named;

all_tuples_named!(m, 1, 3,);

fn main() {}
