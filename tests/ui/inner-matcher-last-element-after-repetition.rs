use all_tuples::all_tuples;

trait Last {}

// macro_rules! cannot tell a repeated identifier from the one after the
// repetition without looking past it; see the crate docs for what works.
macro_rules! impl_last {
    ($($xs:ident,)* $last:ident) => {
        impl<$($xs,)* $last> Last for ($($xs,)* $last,) {}
    };
}

all_tuples!(impl_last, 1, 3, T);

fn main() {}
