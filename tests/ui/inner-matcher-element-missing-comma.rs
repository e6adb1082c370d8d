use all_tuples::all_tuples_enumerated;

trait Fields {}

// The index and the identifier come comma-separated: `($field:tt, $ftype:ident)`.
macro_rules! impl_fields {
    ($(($field:tt $ftype:ident)),*) => {
        impl<$($ftype),*> Fields for ($($ftype,)*) {}
    };
}

all_tuples_enumerated!(impl_fields, 1, 2, T);

fn main() {}
