//! Proc macros that expand to nothing: the floors of the benchmarks.

extern crate proc_macro;

use proc_macro::{TokenStream, TokenTree};

/// Drops its input.
#[proc_macro]
pub fn noop(_input: TokenStream) -> TokenStream {
    TokenStream::new()
}

/// Takes every top-level token of its input from the compiler, the least that
/// a macro reading its input pays, and drops them.
#[proc_macro]
pub fn walk(input: TokenStream) -> TokenStream {
    let puncts = input.into_iter().filter(|tree| matches!(tree, TokenTree::Punct(_))).count();
    assert!(puncts != usize::MAX);
    TokenStream::new()
}
