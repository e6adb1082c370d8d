//! `all_tuples_named!`: one item per arity, named for it, which the crate
//! declares, documents, exports and refers to as if written by hand.
#![deny(warnings, missing_docs)]

use all_tuples::all_tuples_named;

/// Turns a tuple into the join of its values.
pub trait IntoJoin {
    /// The join of this many values.
    type Join;
    /// Joins the tuple's values.
    fn join(self) -> Self::Join;
}

// Two prefixes: the value types and their bindings. Each struct is documented
// with its arity, so that `missing_docs` holds for every one.
macro_rules! impl_join {
    ($Name:ident, $N:expr, $(($i:tt, $F:ident, $f:ident)),*) => {
        #[doc = concat!("The join of ", $N, " values.")]
        #[derive(Debug, PartialEq)]
        pub struct $Name<$($F),*>($(pub $F),*);

        impl<$($F),*> $Name<$($F),*> {
            /// The number of values joined.
            pub const LEN: usize = $N;
        }

        impl<$($F),*> IntoJoin for ($($F,)*) {
            type Join = $Name<$($F),*>;
            fn join(self) -> Self::Join {
                let ($($f,)*) = self;
                $Name($($f),*)
            }
        }
    };
}

/// The joins, declared in a module of their own.
pub mod joins {
    use super::{all_tuples_named, IntoJoin};
    all_tuples_named!(impl_join, 0, 3, Join, F, f);
}

pub use joins::{Join0, Join3};

// Written by hand after the call: the next arity's item names the one before.
impl<A, B> From<joins::Join2<A, B>> for Join3<A, B, ()> {
    fn from(join: joins::Join2<A, B>) -> Self {
        Join3(join.0, join.1, ())
    }
}

#[test]
fn names_are_declared_exported_and_referred_to() {
    assert_eq!(().join(), Join0());
    assert_eq!((1u8,).join(), joins::Join1(1u8));
    assert_eq!((1u8, 'b').join(), joins::Join2(1u8, 'b'));
    let widened: Join3<u8, char, ()> = (1u8, 'b').join().into();
    assert_eq!(widened, (1u8, 'b', ()).join());
    assert_eq!(Join0::LEN, 0);
    assert_eq!(Join3::<u8, u8, u8>::LEN, 3);
}

// No prefixes: the elements are `(0,)`, `(1,)`, ...
macro_rules! declare_unit {
    ($Name:ident, $N:expr, $(($i:tt,)),*) => {
        /// A unit struct named for its arity.
        #[allow(non_camel_case_types)]
        pub struct $Name;

        impl $Name {
            /// The arity the struct is named for.
            pub const ARITY: usize = $N;
            /// The indices of that arity.
            pub const INDICES: &'static [usize] = &[$($i),*];
        }
    };
}

// A keyword, a raw identifier and non-ASCII identifiers are stems too; none
// of the names is a keyword, so `r#type3` is `type3`.
all_tuples_named!(declare_unit, 3, 3, fn,);
all_tuples_named!(declare_unit, 3, 3, r#type,);
all_tuples_named!(declare_unit, 2, 2, Straße);
all_tuples_named!(declare_unit, 12, 12, é,);

#[test]
fn keyword_raw_and_non_ascii_stems() {
    assert_eq!(fn3::ARITY, 3);
    assert_eq!(type3::INDICES, [0, 1, 2]);
    assert_eq!(r#type3::ARITY, 3);
    assert_eq!(Straße2::INDICES, [0, 1]);
    assert_eq!(é12::ARITY, 12);
    assert_eq!(é12::INDICES.last(), Some(&11));
}

/// The name of the item declared for a tuple's arity.
pub trait Named {
    /// The name, as the macro formed it.
    const NAME: &'static str;
    /// The arity.
    const LEN: usize;
}

macro_rules! impl_named {
    ($Name:ident, $N:expr, $(#[$meta:meta])* $(($i:tt, $T:ident)),*) => {
        $(#[$meta])*
        impl<$($T),*> Named for ($($T,)*) {
            const NAME: &'static str = stringify!($Name);
            const LEN: usize = $N;
        }
    };
}

// Arity 1 lies in the range: the 1-tuple's impl is named `Tuple1` and built
// from the bare prefix `(0, T)`.
#[rustfmt::skip]
all_tuples_named!(#[doc(fake_variadic)] impl_named, 1, 3, Tuple, T);

/// The name of the item declared for a tuple's arity, from arity 2 on.
pub trait NamedFrom2 {
    /// The name, as the macro formed it.
    const NAME: &'static str;
}

macro_rules! impl_named_from_2 {
    ($Name:ident, $N:expr, $(#[$meta:meta])* $(($i:tt, $T:ident)),*) => {
        $(#[$meta])*
        impl<$($T),*> NamedFrom2 for ($($T,)*) {
            const NAME: &'static str = stringify!($Name);
        }
    };
}

// With `start` 2 the added `Pair1` impl exists only in docs builds: were it
// not gated, this hand-written impl would conflict with it.
#[rustfmt::skip]
all_tuples_named!(#[doc(fake_variadic)] impl_named_from_2, 2, 3, Pair, T);

impl<T> NamedFrom2 for (T,) {
    const NAME: &'static str = "by hand";
}

#[test]
fn fake_variadic() {
    assert_eq!(<(u8,) as Named>::NAME, "Tuple1");
    assert_eq!(<(u8,)>::LEN, 1);
    assert_eq!(<(u8, u8, u8) as Named>::NAME, "Tuple3");
    assert_eq!(<(u8,) as NamedFrom2>::NAME, "by hand");
    assert_eq!(<(u8, u8) as NamedFrom2>::NAME, "Pair2");
    assert_eq!(<(u8, u8, u8) as NamedFrom2>::NAME, "Pair3");
}

/// A parser that can stop where its input runs out and resume on more.
pub trait Parser {
    /// What it parses.
    type Output;
    /// What it keeps between two parts of its input.
    type PartialState: Default;
    /// Parses from the start of `input`, consuming what it reads; `None` when
    /// the input runs out first, with what was read kept in `state`.
    fn parse_partial(
        &self,
        input: &mut &str,
        state: &mut Self::PartialState,
    ) -> Option<Self::Output>;
}

/// Parses one given character.
pub struct Char(pub char);

impl Parser for Char {
    type Output = char;
    type PartialState = ();
    fn parse_partial(&self, input: &mut &str, _: &mut ()) -> Option<char> {
        let rest = input.strip_prefix(self.0)?;
        *input = rest;
        Some(self.0)
    }
}

// A sequence's state is one struct per arity, as a parser-combinator crate
// declares: the outputs of the parsers that have finished.
macro_rules! tuple_parser {
    ($State:ident, $N:expr, $(($i:tt, $P:ident)),*) => {
        #[doc = concat!("The partial state of a sequence of ", $N, " parsers.")]
        pub struct $State<$($P: Parser),*>($(pub Option<$P::Output>),*);

        impl<$($P: Parser),*> Default for $State<$($P),*> {
            fn default() -> Self {
                $State($(None::<$P::Output>),*)
            }
        }

        impl<$($P: Parser),*> Parser for ($($P,)*) {
            type Output = ($($P::Output,)*);
            type PartialState = $State<$($P),*>;
            fn parse_partial(&self, input: &mut &str, state: &mut Self::PartialState)
                -> Option<Self::Output>
            {
                $(
                    if state.$i.is_none() {
                        state.$i = Some(self.$i.parse_partial(input, &mut Default::default())?);
                    }
                )*
                let done = std::mem::take(state);
                Some(($(done.$i?,)*))
            }
        }
    };
}

all_tuples_named!(tuple_parser, 1, 12, PartialState, P);

#[test]
fn partial_state_per_arity() {
    let abc = (Char('a'), Char('b'), Char('c'));
    let mut state: PartialState3<Char, Char, Char> = Default::default();
    let mut input = "ab";
    assert_eq!(abc.parse_partial(&mut input, &mut state), None);
    assert_eq!((state.0, state.1, state.2), (Some('a'), Some('b'), None));
    let mut input = "cd";
    assert_eq!(abc.parse_partial(&mut input, &mut state), Some(('a', 'b', 'c')));
    assert_eq!(input, "d");
    assert!(state.0.is_none(), "a finished parse leaves a fresh state");

    // Through the trait, a tuple's state is the struct of its arity.
    let mut state = <(Char, Char) as Parser>::PartialState::default();
    let _: &PartialState2<Char, Char> = &state;
    assert_eq!((Char('x'), Char('y')).parse_partial(&mut "xy", &mut state), Some(('x', 'y')));
    let c = Char;
    let digits = (c('0'), c('1'), c('2'), c('3'), c('4'), c('5'), c('6'), c('7'), c('8'), c('9'));
    let mut state = PartialState10::default();
    assert_eq!(digits.parse_partial(&mut "01234", &mut state), None);
    assert_eq!(digits.parse_partial(&mut "56789", &mut state).map(|out| out.9), Some('9'));
}

// One `macro_rules!` per arity, as a property-testing crate defines them.
// Stable Rust has no `$$`: the definition receives a `$` as a `tt`, which the
// forwarding rule writes alone at the end of a group, where a transcriber
// copies a `$` as itself.
macro_rules! define_access {
    (($d:tt) $name:ident, $N:expr, $(($i:tt, $T:ident)),*) => {
        // Not every arity's macro is called.
        #[allow(unused_macros)]
        macro_rules! $name {
            () => {
                $N
            };
            ($d tuple:expr, $d method:ident) => {{
                let tuple = $d tuple;
                ($(tuple.$i.$d method(),)*)
            }};
        }
    };
    ($name:ident, $N:expr, $(($i:tt, $T:ident)),*) => {
        define_access!(($) $name, $N, $(($i, $T)),*);
    };
}

all_tuples_named!(define_access, 2, 10, access_tuple, T);

#[test]
fn macro_rules_per_arity() {
    assert_eq!(access_tuple2!(), 2);
    assert_eq!(access_tuple2!((1, 'b'), to_string), ("1".to_string(), "b".to_string()));
    assert_eq!(access_tuple3!((-1i8, 2i8, -3i8), abs), (1, 2, 3));
    let ten = access_tuple10!((0u8, 1u16, 2u32, 3u64, 4u8, 5u8, 6u8, 7u8, 8u8, 9i32), count_ones);
    assert_eq!(ten, (0, 1, 1, 2, 1, 2, 2, 3, 1, 2));
    assert_eq!(access_tuple10!(), 10);
}
