use all_tuples::all_tuples;

all_tuples!(m, 1usize, 3, T);

fn main() {}
