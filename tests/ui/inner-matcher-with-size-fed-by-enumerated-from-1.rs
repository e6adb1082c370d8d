use all_tuples::all_tuples_enumerated;

trait Arity {
    const LEN: usize;
}

// A matcher for `all_tuples_enumerated_with_size!`: from `all_tuples_enumerated!`
// no arity comes first, so `$len:expr` takes the first element.
macro_rules! impl_arity {
    ($len:expr, $(($i:tt, $T:ident)),*) => {
        impl<$($T),*> Arity for ($($T,)*) {
            const LEN: usize = $len;
        }
    };
}

all_tuples_enumerated!(impl_arity, 1, 1, T);

fn main() {}
