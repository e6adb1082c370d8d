use all_tuples::all_tuples_with_size;

trait Arity {}

// The arity comes with a comma after it: `$len:expr,` matches it, `$len:literal :` does not.
macro_rules! impl_arity {
    ($len:literal : $($T:ident),*) => {
        impl<$($T),*> Arity for ($($T,)*) {}
    };
}

all_tuples_with_size!(impl_arity, 1, 2, T);

fn main() {}
