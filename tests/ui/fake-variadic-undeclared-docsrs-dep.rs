// An adopting crate sees this as a warning, whose help line does not help.
#![deny(unexpected_cfgs)]

use all_tuples::all_tuples;

pub trait Len {}

macro_rules! impl_len {
    ($(#[$meta:meta])* $($T:ident),*) => {
        $(#[$meta])*
        impl<$($T),*> Len for ($($T,)*) {}
    };
}

all_tuples!(#[doc(fake_variadic)] impl_len, 1, 2, T);

fn main() {}
