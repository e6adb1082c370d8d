// An adopting crate sees this as a warning.
#![deny(unused_variables)]

use all_tuples::all_tuples_enumerated;

trait ForEach {
    fn for_each<F: Fn(&dyn std::fmt::Debug)>(&self, f: F);
}

// Only the elements use `f`, and the impl for `()` has none.
macro_rules! impl_for_each {
    ($(($i:tt, $T:ident)),*) => {
        impl<$($T: std::fmt::Debug),*> ForEach for ($($T,)*) {
            fn for_each<F: Fn(&dyn std::fmt::Debug)>(&self, f: F) {
                $(f(&self.$i);)*
            }
        }
    };
}

all_tuples_enumerated!(impl_for_each, 0, 2, T);

fn main() {}
