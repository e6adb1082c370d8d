// The call never reaches the macro.
#![allow(unused_macros)]

use all_tuples::all_tuples;

trait Len {}

macro_rules! impl_len {
    ($($T:ident),*) => {
        impl<$($T),*> Len for ($($T,)*) {}
    };
}

// The name is one identifier: a path stops at its `::`.
all_tuples!(crate::impl_len, 0, 2, T);

fn main() {}
