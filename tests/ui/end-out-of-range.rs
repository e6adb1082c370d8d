use all_tuples::all_tuples;

// One above usize::MAX; reported as out of range rather than as below `start`.
all_tuples!(m, 30, 18446744073709551616, T);

fn main() {}
