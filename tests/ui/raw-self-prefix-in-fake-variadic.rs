use all_tuples::all_tuples;

macro_rules! m {
    ($($t:tt)*) => {};
}

// `r#self` is refused by the lexer; the copied prefix must add no error of its own.
all_tuples!(#[doc(fake_variadic)] m, 1, 1, r#self);

fn main() {}
