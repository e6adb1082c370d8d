//! Call a macro once per tuple arity, to implement traits for tuples of many lengths.
//!
//! ```
//! use all_tuples::all_tuples;
//!
//! trait Count {
//!     fn count() -> usize;
//! }
//!
//! macro_rules! impl_count {
//!     ($($T:ident),*) => {
//!         impl<$($T),*> Count for ($($T,)*) {
//!             fn count() -> usize {
//!                 <[&str]>::len(&[$(stringify!($T)),*])
//!             }
//!         }
//!     };
//! }
//!
//! all_tuples!(impl_count, 0, 4, T);
//!
//! assert_eq!(<(u8, char, bool)>::count(), 3);
//! ```

mod host;

use proc_macro::TokenStream;

/// Invokes `$macro` once per arity from `start` to `end`, each time with the
/// identifier tuples of that arity: `all_tuples!(m, 1, 2, P, p)` expands to
/// `m!((P0, p0)); m!((P0, p0), (P1, p1));`.
#[proc_macro]
pub fn all_tuples(input: TokenStream) -> TokenStream {
    host::expand(host::Macro::AllTuples, input)
}

/// Like [`all_tuples!`], with each element's index in front of its
/// identifiers: `all_tuples_enumerated!(m, 2, 2, T)` expands to
/// `m!((0, T0), (1, T1));`.
#[proc_macro]
pub fn all_tuples_enumerated(input: TokenStream) -> TokenStream {
    host::expand(host::Macro::AllTuplesEnumerated, input)
}

/// Like [`all_tuples!`], with the arity first: `all_tuples_with_size!(m, 2, 2, T)`
/// expands to `m!(2usize, T0, T1);`.
#[proc_macro]
pub fn all_tuples_with_size(input: TokenStream) -> TokenStream {
    host::expand(host::Macro::AllTuplesWithSize, input)
}
