//! `all_tuples_with_size!`: the arity arrives as a `usize` value.

use all_tuples::all_tuples_with_size;
use std::any::type_name;

fn type_of<T>(_: T) -> &'static str {
    type_name::<T>()
}

/// The length of a tuple, and what the macro handed over for it.
trait Len {
    const LEN: usize;
    fn arity_type() -> &'static str;
    fn elements() -> Vec<&'static str>;
}

macro_rules! impl_len {
    ($N:expr, $(($T:ident, $t:ident)),*) => {
        impl<$($T),*> Len for ($($T,)*) {
            const LEN: usize = $N;
            // An unsuffixed literal would default to i32 here.
            fn arity_type() -> &'static str {
                type_of($N)
            }
            fn elements() -> Vec<&'static str> {
                vec![$(stringify!($t)),*]
            }
        }
    };
}

all_tuples_with_size!(impl_len, 0, 16, T, t);

#[test]
fn arity_is_a_usize_value() {
    assert_eq!(<()>::LEN, 0);
    assert_eq!(<(u8,)>::LEN, 1);
    assert_eq!(<(u8, char, bool)>::LEN, 3);
    type Sixteen = (u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8);
    assert_eq!(Sixteen::LEN, 16);
    assert_eq!(<(u8, char, bool)>::arity_type(), "usize");
    assert_eq!(<()>::arity_type(), "usize");
    assert_eq!(<()>::elements(), Vec::<&str>::new());
    assert_eq!(<(u8, char, bool)>::elements(), ["t0", "t1", "t2"]);
    assert_eq!(Sixteen::elements().last(), Some(&"t15"));
}

// The arity usable in a const context: an array of that length.
trait Zeros {
    fn zeros() -> Vec<u8>;
}

macro_rules! impl_zeros {
    ($N:expr, $($T:ident),*) => {
        impl<$($T),*> Zeros for ($($T,)*) {
            fn zeros() -> Vec<u8> {
                [0u8; $N].to_vec()
            }
        }
    };
}

all_tuples_with_size!(impl_zeros, 2, 2, T);
all_tuples_with_size!(impl_zeros, 12, 12, T);

#[test]
fn arity_in_const_context() {
    assert_eq!(<(u8, u8)>::zeros(), [0, 0]);
    assert_eq!(<(u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8)>::zeros().len(), 12);
}
