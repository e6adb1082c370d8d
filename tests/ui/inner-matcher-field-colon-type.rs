use all_tuples::all_tuples_enumerated;

trait Fields {}

// A hand-written list's `0: A` elements: the enumerated ones are `(0, T0)`.
macro_rules! impl_fields {
    ($($fld:tt : $typ:ident),*) => {
        impl<$($typ),*> Fields for ($($typ,)*) {}
    };
}

all_tuples_enumerated!(impl_fields, 0, 2, T);

fn main() {}
