use all_tuples::all_tuples_enumerated;

trait Head {}

// An enumerated element is `(0, T0)`, never a bare identifier, the first one too.
macro_rules! impl_head {
    ($A:ident $(, ($i:tt, $T:ident))*) => {
        impl<$A, $($T),*> Head for ($A, $($T,)*) {}
    };
}

all_tuples_enumerated!(impl_head, 1, 2, T);

fn main() {}
