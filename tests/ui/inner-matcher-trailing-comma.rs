use all_tuples::all_tuples;

trait Named {}

// The elements come without a trailing comma: `$($T:ident),*` matches them.
macro_rules! impl_named {
    ($($T:ident,)*) => {
        impl<$($T),*> Named for ($($T,)*) {}
    };
}

all_tuples!(impl_named, 0, 2, T);

fn main() {}
