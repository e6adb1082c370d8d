use all_tuples::all_tuples_enumerated;

all_tuples_enumerated!(m, 1 2, T);

fn main() {}
