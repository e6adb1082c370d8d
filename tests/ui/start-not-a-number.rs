use all_tuples::all_tuples;

all_tuples!(m, x, 3, T);

fn main() {}
