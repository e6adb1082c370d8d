//! Takes any input and expands to nothing.

extern crate proc_macro;

use proc_macro::TokenStream;

/// Drops its input.
#[proc_macro]
pub fn noop(_input: TokenStream) -> TokenStream {
    TokenStream::new()
}
