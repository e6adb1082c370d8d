use all_tuples::all_tuples_enumerated;

trait Fields {
    fn fields(&self) -> usize;
}

// A matcher for `all_tuples_enumerated_with_size!`: from `all_tuples_enumerated!`
// `$len` takes the first element, `(0, T0)`, and the rest match as elements.
macro_rules! impl_fields {
    ($len:expr, $(($i:tt, $T:ident)),*) => {
        impl<$($T),*> Fields for ($($T,)*) {
            fn fields(&self) -> usize {
                let _ = ($(&self.$i,)*);
                $len
            }
        }
    };
}

all_tuples_enumerated!(impl_fields, 2, 3, T);

fn main() {}
