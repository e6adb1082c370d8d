use all_tuples::all_tuples_with_size;

all_tuples_with_size!(m, 3, 1, T);

fn main() {}
