//! Traits implemented for tuples, documented as one variadic impl each.
#![cfg_attr(any(docsrs, docsrs_dep), feature(rustdoc_internals))]
#![cfg_attr(any(docsrs, docsrs_dep), allow(internal_features))]
// No "Available on docsrs or docsrs_dep only" badge on the docs-only 1-tuple impl.
#![cfg_attr(docsrs, feature(doc_cfg))]
#![cfg_attr(docsrs, doc(auto_cfg(hide(docsrs, docsrs_dep))))]

use all_tuples::{
    all_tuples, all_tuples_enumerated, all_tuples_enumerated_with_size, all_tuples_with_size,
};
use std::fmt::Debug;

/// Renders every element of a tuple.
pub trait Describe {
    /// One entry per element, in order.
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

// rustfmt would lay the call out one argument per line.
#[rustfmt::skip]
all_tuples!(#[doc(fake_variadic)] impl_describe, 1, 12, T, t);

/// The number of elements, for tuples of two or more.
pub trait Len {
    /// The tuple's length.
    const LEN: usize;
}

macro_rules! impl_len {
    ($N:expr, $(#[$meta:meta])* $($T:ident),*) => {
        $(#[$meta])*
        impl<$($T),*> Len for ($($T,)*) {
            const LEN: usize = $N;
        }
    };
}

#[rustfmt::skip]
all_tuples_with_size!(#[doc(fake_variadic)] impl_len, 2, 8, T);

/// The position of every element.
pub trait Positions {
    /// The indices of the elements.
    fn positions() -> Vec<usize>;
}

macro_rules! impl_positions {
    ($(#[$meta:meta])* $(($i:tt, $T:ident)),*) => {
        $(#[$meta])*
        impl<$($T),*> Positions for ($($T,)*) {
            fn positions() -> Vec<usize> {
                vec![$($i),*]
            }
        }
    };
}

#[rustfmt::skip]
all_tuples_enumerated!(#[doc(fake_variadic)] impl_positions, 0, 6, T);

/// Writes a tuple as text, for tuples of two or more.
pub trait Encode {
    /// What a reader expects in place of the value.
    const EXPECTING: &'static str;
    /// Every field, in order.
    fn encode(&self) -> Vec<String>;
}

macro_rules! impl_encode {
    ($N:expr, $(#[$meta:meta])* $(($i:tt, $T:ident)),*) => {
        $(#[$meta])*
        impl<$($T: Debug),*> Encode for ($($T,)*) {
            const EXPECTING: &'static str = concat!("a tuple of size ", $N);
            fn encode(&self) -> Vec<String> {
                let fields: [String; $N] = [$(format!("{:?}", self.$i)),*];
                fields.to_vec()
            }
        }
    };
}

#[rustfmt::skip]
all_tuples_enumerated_with_size!(#[doc(fake_variadic)] impl_encode, 2, 10, T);

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn impls_work_in_ordinary_builds() {
        assert_eq!((1, 'x').describe(), ["1", "'x'"]);
        assert_eq!(<(u8, u8, u8)>::LEN, 3);
        assert_eq!(<(u8, u8, u8)>::positions(), [0, 1, 2]);
        assert_eq!(<()>::positions(), Vec::<usize>::new());
        assert_eq!(<(u8, char)>::EXPECTING, "a tuple of size 2");
        assert_eq!((1, 'x').encode(), ["1", "'x'"]);
    }
}

/// The README's example, compiled and run as a doctest.
#[cfg(doctest)]
#[doc = include_str!("../../../README.md")]
pub struct ReadmeExample;
