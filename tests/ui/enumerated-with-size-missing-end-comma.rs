use all_tuples::all_tuples_enumerated_with_size;

all_tuples_enumerated_with_size!(m, 1, 2 T);

fn main() {}
