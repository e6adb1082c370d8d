use all_tuples::all_tuples;

// The error points at the name as written here.
all_tuples!(no_such_macro, 1, 1, T);

fn main() {}
