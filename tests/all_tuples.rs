//! Traits implemented for tuples through `all_tuples!`, used at run time.

use all_tuples::all_tuples;
use std::fmt::Debug;
use std::ops::Add;

/// Shows every element, in order.
trait Visit {
    fn visit(&self, f: &mut dyn FnMut(&dyn Debug));
}

macro_rules! impl_visit {
    ($(($T:ident, $t:ident)),*) => {
        impl<$($T: Debug),*> Visit for ($($T,)*) {
            #[allow(unused_variables)]
            fn visit(&self, f: &mut dyn FnMut(&dyn Debug)) {
                let ($($t,)*) = self;
                $(f($t);)*
            }
        }
    };
}

all_tuples!(impl_visit, 0, 16, T, t);

fn shown(tuple: &dyn Visit) -> Vec<String> {
    let mut out = Vec::new();
    tuple.visit(&mut |element| out.push(format!("{:?}", element)));
    out
}

#[test]
fn visits_every_element_of_every_arity() {
    assert!(shown(&()).is_empty());
    assert_eq!(shown(&('a',)), ["'a'"]);
    assert_eq!(shown(&(1u8, "two", 3.5)), ["1", "\"two\"", "3.5"]);
    let sixteen = (0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, "fifteen");
    let expected: Vec<String> =
        (0..15).map(|i| i.to_string()).chain(["\"fifteen\"".into()]).collect();
    assert_eq!(shown(&sixteen), expected);
}

/// Element-wise sum of two tuples of the same shape.
trait AddAll {
    fn add_all(self, other: Self) -> Self;
}

// Three prefixes: the element type and the bindings of both operands.
macro_rules! impl_add_all {
    ($(($T:ident, $a:ident, $b:ident)),*) => {
        impl<$($T: Add<Output = $T>),*> AddAll for ($($T,)*) {
            fn add_all(self, other: Self) -> Self {
                let ($($a,)*) = self;
                let ($($b,)*) = other;
                ($($a + $b,)*)
            }
        }
    };
}

all_tuples!(impl_add_all, 1, 12, T, a, b);

#[test]
fn three_prefixes() {
    assert_eq!((1,).add_all((2,)), (3,));
    assert_eq!((1u8, 2.5, 3i64).add_all((10, 0.5, -3)), (11, 3.0, 0));
    let twelve = (0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11);
    assert_eq!(twelve.add_all(twelve), (0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22));
}

/// The number of elements, counted from the identifiers received.
trait Count {
    const COUNT: usize;
}

// One prefix: bare identifiers, no groups.
macro_rules! impl_count {
    ($($T:ident),*) => {
        impl<$($T),*> Count for ($($T,)*) {
            const COUNT: usize = <[&str]>::len(&[$(stringify!($T)),*]);
        }
    };
}

all_tuples!(impl_count, 5, 5, T);
all_tuples!(impl_count, 0, 0, T);
all_tuples!(impl_count, 11, 13, T);

#[test]
fn one_prefix_and_single_arities() {
    assert_eq!(<()>::COUNT, 0);
    assert_eq!(<(u8, u8, u8, u8, u8)>::COUNT, 5);
    assert_eq!(<(u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8)>::COUNT, 13);
}

// Formed identifiers carry the call site's hygiene: they name the caller's locals.
#[test]
fn formed_identifiers_resolve_at_the_call_site() {
    let (v0, v1, v2) = (1, 2, 3);
    let mut sums = Vec::new();
    macro_rules! sum {
        ($($v:ident),*) => {
            sums.push(0 $(+ $v)*)
        };
    }
    all_tuples!(sum, 3, 3, v);
    all_tuples!(sum, 1, 2, v);
    assert_eq!(sums, [6, 1, 3]);
}
