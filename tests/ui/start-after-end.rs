use all_tuples::all_tuples;

all_tuples!(m, 5, 3, T);

fn main() {}
