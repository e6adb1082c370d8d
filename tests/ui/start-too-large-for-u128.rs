use all_tuples::all_tuples;

// 2^128.
all_tuples!(m, 340282366920938463463374607431768211456, 3, T);

fn main() {}
