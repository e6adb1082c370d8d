use all_tuples::all_tuples;

all_tuples!(m, -1, 15, T);

fn main() {}
