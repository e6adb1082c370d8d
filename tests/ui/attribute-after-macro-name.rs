use all_tuples::all_tuples;

all_tuples!(m #[doc(fake_variadic)], 1, 3, T);

fn main() {}
