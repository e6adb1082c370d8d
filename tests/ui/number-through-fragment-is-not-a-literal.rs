use all_tuples::all_tuples;

// rustc hands a `$n:literal` (or `$n:expr`) fragment over wrapped in an
// invisible group, which is not a literal; `$n:tt` passes the literal itself.
macro_rules! up_to {
    ($n:literal) => {
        all_tuples!(m, 1, $n, T);
    };
}

up_to!(3);

fn main() {}
