//! `all_tuples_enumerated_with_size!`: the arity as a `usize` literal and the
//! index of every element, in one call.
#![deny(warnings)]

use all_tuples::all_tuples_enumerated_with_size;
use std::fmt::Debug;

/// A serialization-style trait: the length in text, and one field per index.
trait Encode {
    /// What a reader expects in place of the value.
    const EXPECTING: &'static str;
    const LEN: usize;
    fn encode(&self) -> String;
}

macro_rules! impl_encode {
    ($N:expr, $(($i:tt, $T:ident)),*) => {
        impl<$($T: Debug),*> Encode for ($($T,)*) {
            const EXPECTING: &'static str = concat!("a tuple of size ", $N);
            const LEN: usize = $N;
            fn encode(&self) -> String {
                let fields: [String; $N] = [$(format!("{}={:?}", $i, self.$i)),*];
                format!("{}[{}]", stringify!($N), fields.join(", "))
            }
        }
    };
}

all_tuples_enumerated_with_size!(impl_encode, 0, 16, T);

#[test]
fn length_in_text_and_fields_by_index() {
    assert_eq!(<()>::EXPECTING, "a tuple of size 0");
    assert_eq!(<(u8,)>::EXPECTING, "a tuple of size 1");
    assert_eq!(<(u8, char, bool)>::EXPECTING, "a tuple of size 3");
    assert_eq!(<(u8, char, bool)>::LEN, 3);
    assert_eq!(().encode(), "0usize[]");
    assert_eq!((7u8,).encode(), "1usize[0=7]");
    assert_eq!(('a', "b").encode(), "2usize[0='a', 1=\"b\"]");
    type Sixteen = (u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, char);
    assert_eq!(Sixteen::EXPECTING, "a tuple of size 16");
    let sixteen: Sixteen = (0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 'f');
    let encoded = sixteen.encode();
    assert!(encoded.starts_with("16usize[0=0, 1=1, "), "{}", encoded);
    assert!(encoded.ends_with(", 10=10, 11=11, 12=12, 13=13, 14=14, 15='f']"), "{}", encoded);
}

/// Writes every field through a visitor told the length first, the way a
/// serializer is.
trait Visit {
    fn visit(&self, out: &mut Vec<String>);
}

// Two prefixes: each index comes with a type and a binding.
macro_rules! impl_visit {
    ($N:expr, $(($i:tt, $T:ident, $t:ident)),*) => {
        impl<$($T: Debug),*> Visit for ($($T,)*) {
            fn visit(&self, out: &mut Vec<String>) {
                out.push(format!("begin {}", $N));
                $(
                    let $t = &self.$i;
                    out.push(format!("{}: {:?}", $i, $t));
                )*
                out.push(String::from(concat!("end of ", $N)));
            }
        }
    };
}

all_tuples_enumerated_with_size!(impl_visit, 0, 3, T, t);
all_tuples_enumerated_with_size!(impl_visit, 11, 11, T, t);

#[test]
fn two_prefixes() {
    let mut out = Vec::new();
    (1, "x").visit(&mut out);
    assert_eq!(out, ["begin 2", "0: 1", "1: \"x\"", "end of 2"]);
    out.clear();
    ().visit(&mut out);
    assert_eq!(out, ["begin 0", "end of 0"]);
    out.clear();
    (0, 1, 2, 3, 4, 5, 6, 7, 8, 9, "ten").visit(&mut out);
    assert_eq!(out.len(), 13);
    assert_eq!(out[11], "10: \"ten\"");
    assert_eq!(out[12], "end of 11");
}

/// The length of a tuple, and the index of its last field.
trait Last {
    fn last() -> Option<usize>;
}

macro_rules! impl_last {
    ($N:expr, $(#[$meta:meta])* $(($i:tt, $T:ident)),*) => {
        $(#[$meta])*
        impl<$($T),*> Last for ($($T,)*) {
            fn last() -> Option<usize> {
                let indices: [usize; $N] = [$($i),*];
                indices.last().copied()
            }
        }
    };
}

// The attributes come after the arity and its comma, and are inert without
// the docs cfgs; the added arity-1 impl is gated, so this one does not
// conflict with it.
#[rustfmt::skip]
all_tuples_enumerated_with_size!(#[doc(fake_variadic)] impl_last, 2, 4, T);

impl<T> Last for (T,) {
    fn last() -> Option<usize> {
        Some(100)
    }
}

#[test]
fn fake_variadic() {
    assert_eq!(<(u8,)>::last(), Some(100));
    assert_eq!(<(u8, u8)>::last(), Some(1));
    assert_eq!(<(u8, u8, u8, u8)>::last(), Some(3));
}
