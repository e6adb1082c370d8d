//! `#[doc(fake_variadic)]` invocations on a stable compiler without the docs
//! cfgs: the attributes are inert and the expansion warns about nothing.
#![deny(warnings)]

use all_tuples::{all_tuples, all_tuples_enumerated, all_tuples_with_size};
use std::fmt::Debug;

/// Renders every element.
trait Describe {
    fn describe(&self) -> Vec<String>;
}

macro_rules! impl_describe {
    ($(#[$meta:meta])* $(($T:ident, $t:ident)),*) => {
        $(#[$meta])*
        impl<$($T: Debug),*> Describe for ($($T,)*) {
            fn describe(&self) -> Vec<String> {
                let ($($t,)*) = self;
                vec![$(format!("{:?}", $t)),*]
            }
        }
    };
}

// Arity 1 lies in the range and is built from the bare prefixes `(T, t)`.
// rustfmt would lay the call out one argument per line.
#[rustfmt::skip]
all_tuples!(#[doc(fake_variadic)] impl_describe, 1, 16, T, t);

#[test]
fn in_range_arity_1_is_an_ordinary_impl() {
    assert_eq!((5u8,).describe(), ["5"]);
    assert_eq!((1, 'b').describe(), ["1", "'b'"]);
    let sixteen = (0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    assert_eq!(sixteen.describe().len(), 16);
}

/// The length of a tuple.
trait Len {
    fn len() -> usize;
}

macro_rules! impl_len {
    ($N:expr, $(#[$meta:meta])* $($T:ident),*) => {
        $(#[$meta])*
        impl<$($T),*> Len for ($($T,)*) {
            fn len() -> usize {
                $N
            }
        }
    };
}

// With `start` 2 the added arity-1 impl exists only in docs builds: were it
// not gated, this hand-written impl would conflict with it.
#[rustfmt::skip]
all_tuples_with_size!(#[doc(fake_variadic)] impl_len, 2, 4, T);

impl<T> Len for (T,) {
    fn len() -> usize {
        100
    }
}

#[test]
fn out_of_range_arity_1_is_gated() {
    assert_eq!(<(u8,)>::len(), 100);
    assert_eq!(<(u8, u8)>::len(), 2);
    assert_eq!(<(u8, u8, u8, u8)>::len(), 4);
}

/// The indices of a tuple's fields.
trait Indices {
    fn indices() -> Vec<usize>;
}

macro_rules! impl_indices {
    ($(#[$meta:meta])* $(($i:tt, $T:ident)),*) => {
        $(#[$meta])*
        impl<$($T),*> Indices for ($($T,)*) {
            fn indices() -> Vec<usize> {
                vec![$($i),*]
            }
        }
    };
}

#[rustfmt::skip]
all_tuples_enumerated!(#[doc(fake_variadic)] impl_indices, 0, 3, T);

#[test]
fn enumerated_from_0() {
    assert_eq!(<()>::indices(), Vec::<usize>::new());
    assert_eq!(<(u8,)>::indices(), [0]);
    assert_eq!(<(u8, u8, u8)>::indices(), [0, 1, 2]);
}
