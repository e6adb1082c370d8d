//! Floors for a macro that reads its input (`walk!`) and for one that hands
//! an expansion back (`echo!`).

extern crate proc_macro;

use proc_macro::{Group, Ident, Punct, TokenStream, TokenTree};

/// The least that a macro reading its input pays: the compiler hands over a
/// stream's trees all at once when it is iterated.
#[proc_macro]
pub fn walk(input: TokenStream) -> TokenStream {
    let puncts = input.into_iter().filter(|tree| matches!(tree, TokenTree::Punct(_))).count();
    assert!(puncts != usize::MAX);
    TokenStream::new()
}

/// Takes its input and expands to a copy of it, made token by token as a
/// macro makes its output: the least that handing an expansion of that size
/// back to the compiler costs.
#[proc_macro]
pub fn echo(input: TokenStream) -> TokenStream {
    input
        .into_iter()
        .map(|tree| match tree {
            TokenTree::Group(group) => {
                let mut copy = Group::new(group.delimiter(), echo(group.stream()));
                copy.set_span(group.span());
                copy.into()
            }
            TokenTree::Ident(ident) => Ident::new(&ident.to_string(), ident.span()).into(),
            TokenTree::Punct(punct) => {
                let mut copy = Punct::new(punct.as_char(), punct.spacing());
                copy.set_span(punct.span());
                copy.into()
            }
            literal => literal,
        })
        .collect()
}
