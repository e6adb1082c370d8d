use all_tuples::all_tuples_named;

trait Arity {
    const LEN: usize;
}

// A matcher for `all_tuples_enumerated_with_size!`: from `all_tuples_named!`
// the name comes first, so `$N:expr` takes it and the arity is left over.
macro_rules! impl_arity {
    ($N:expr, $(($i:tt, $T:ident)),*) => {
        impl<$($T),*> Arity for ($($T,)*) {
            const LEN: usize = $N;
        }
    };
}

all_tuples_named!(impl_arity, 1, 1, Tuple, T);

fn main() {}
