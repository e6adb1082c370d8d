use all_tuples::all_tuples;

all_tuples!(m, 1, 2);

fn main() {}
