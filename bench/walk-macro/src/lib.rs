//! Takes every top-level token of its input and expands to nothing.

extern crate proc_macro;

use proc_macro::{TokenStream, TokenTree};

/// The least that a macro reading its input pays: the compiler hands over a
/// stream's trees all at once when it is iterated.
#[proc_macro]
pub fn walk(input: TokenStream) -> TokenStream {
    let puncts = input.into_iter().filter(|tree| matches!(tree, TokenTree::Punct(_))).count();
    assert!(puncts != usize::MAX);
    TokenStream::new()
}
