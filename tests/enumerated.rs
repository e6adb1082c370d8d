//! `all_tuples_enumerated!`: the indices name tuple fields.

use all_tuples::all_tuples_enumerated;
use std::fmt::Debug;

/// Every field with its index, read as `self.i`.
trait Fields {
    fn fields(&self) -> Vec<String>;
}

macro_rules! impl_fields {
    ($(($i:tt, $T:ident)),*) => {
        impl<$($T: Debug),*> Fields for ($($T,)*) {
            fn fields(&self) -> Vec<String> {
                vec![$(format!("{}={:?}", $i, self.$i)),*]
            }
        }
    };
}

all_tuples_enumerated!(impl_fields, 0, 16, T);

#[test]
fn indices_are_field_indices() {
    assert!(().fields().is_empty());
    assert_eq!((7u8,).fields(), ["0=7"]);
    assert_eq!(('a', "b").fields(), ["0='a'", "1=\"b\""]);
    let sixteen = (0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 'f');
    let fields = sixteen.fields();
    assert_eq!(fields.len(), 16);
    assert_eq!(fields[10], "10=10");
    assert_eq!(fields[15], "15='f'");
}

/// Swaps each element with the matching one of another tuple.
trait SwapWith {
    fn swap_with(&mut self, other: &mut Self);
}

// Two prefixes: each index comes with a type and a binding.
macro_rules! impl_swap_with {
    ($(($i:tt, $T:ident, $t:ident)),*) => {
        impl<$($T),*> SwapWith for ($($T,)*) {
            fn swap_with(&mut self, other: &mut Self) {
                $(
                    let $t = &mut self.$i;
                    std::mem::swap($t, &mut other.$i);
                )*
            }
        }
    };
}

all_tuples_enumerated!(impl_swap_with, 11, 11, T, t);

#[test]
fn two_prefixes() {
    let mut a = (0, 1, 2, 3, 4, 5, 6, 7, 8, 9, "ten");
    let mut b = (10, 11, 12, 13, 14, 15, 16, 17, 18, 19, "twenty");
    a.swap_with(&mut b);
    assert_eq!(a, (10, 11, 12, 13, 14, 15, 16, 17, 18, 19, "twenty"));
    assert_eq!(b, (0, 1, 2, 3, 4, 5, 6, 7, 8, 9, "ten"));
}
