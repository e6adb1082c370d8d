use all_tuples::all_tuples;

// One above usize::MAX.
all_tuples!(m, 18446744073709551616, 20, T);

fn main() {}
