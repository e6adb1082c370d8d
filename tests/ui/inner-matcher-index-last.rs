use all_tuples::all_tuples_enumerated;

trait First {}

// The index comes first in each element: `($i:tt, $T:ident)` matches it.
macro_rules! impl_first {
    ($(($T:ident, $i:tt)),*) => {
        impl<$($T),*> First for ($($T,)*) {}
    };
}

all_tuples_enumerated!(impl_first, 1, 2, T);

fn main() {}
