// A using crate declares the cfg `docsrs_dep`; undeclared here, it would warn.
#![allow(unexpected_cfgs)]

use all_tuples::all_tuples;

pub trait Describe {
    fn describe(&self) -> usize;
}

// With the attribute the 1-tuple gets the bare prefix, here the keyword `ref`,
// which cannot name a binding; `r#ref` can.
macro_rules! impl_describe {
    ($(#[$meta:meta])* $(($T:ident, $t:ident)),*) => {
        $(#[$meta])*
        impl<$($T),*> Describe for ($($T,)*) {
            fn describe(&self) -> usize {
                let ($($t,)*) = self;
                0 $(+ { let _ = $t; 1 })*
            }
        }
    };
}

all_tuples!(#[doc(fake_variadic)] impl_describe, 1, 2, T, ref);

fn main() {}
