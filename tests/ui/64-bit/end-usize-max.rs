use all_tuples::all_tuples_enumerated;

// Passes the range checks; the size limit stops it before anything is built.
all_tuples_enumerated!(m, 18446744073709551615, 18446744073709551615, T);

fn main() {}
