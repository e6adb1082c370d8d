//! The host boundary: flattens the compiler's tokens for the C++ core, calls
//! it once, and rebuilds its answer as the compiler's tokens.

pub mod abi;

use proc_macro::{
    token_stream, Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree,
};
use std::cell::RefCell;
use std::fmt::Write;
use std::os::raw::{c_char, c_void};
use std::panic::{self, AssertUnwindSafe};
use std::slice;

/// Expands one invocation of the macro registered as `name`. An internal stop
/// of the core becomes a panic with its message, which the compiler reports
/// at the invocation.
pub fn expand(name: &str, input: TokenStream) -> TokenStream {
    let flat = Flat::new(input);
    let context = Context { trees: &flat.trees, rendered: RefCell::new(Vec::new()) };
    let host = abi::Host {
        start: start_callback,
        debug: debug_callback,
        context: &context as *const Context as *mut c_void,
    };
    // SAFETY: the pointers and lengths describe live buffers of `flat`, and
    // `host` with its context outlives the call; the core reads them during
    // the call only and never unwinds.
    let output = unsafe {
        abi::at_expand(
            abi::ABI_VERSION,
            name.as_ptr() as *const c_char,
            name.len() as u64,
            flat.tokens.as_ptr(),
            flat.tokens.len() as u64,
            flat.text.0.as_ptr() as *const c_char,
            flat.text.0.len() as u64,
            &host,
        )
    };
    let answer = Answer(output);
    let result = answer.view().and_then(|view| decode(&view, &mut Compiler(&flat)));
    match result {
        Ok(stream) => stream,
        Err(message) => {
            drop(answer);
            panic!("{}", message)
        }
    }
}

/// The input as flat records and their texts; every record keeps its token,
/// whose span has the record's index as its handle.
#[derive(Default)]
struct Flat {
    tokens: Vec<abi::InputRecord>,
    text: Text,
    trees: Vec<TokenTree>,
}

/// The input's texts, one after another.
#[derive(Default)]
struct Text(Vec<u8>);

impl Text {
    /// A punctuation character: ASCII, as the compiler makes them.
    fn push(&mut self, ch: char) {
        if ch.is_ascii() {
            self.0.push(ch as u8);
        } else {
            let _ = self.write_char(ch);
        }
    }
}

impl Write for Text {
    fn write_str(&mut self, text: &str) -> std::fmt::Result {
        // Proc macros build at opt-level 0, where one copy runs a few hundred
        // instructions of checks; a short text costs less pushed byte by byte.
        if text.len() <= 4 {
            for &byte in text.as_bytes() {
                self.0.push(byte);
            }
        } else {
            self.0.extend_from_slice(text.as_bytes());
        }
        Ok(())
    }
}

impl Flat {
    /// Depth first without recursion: the compiler accepts nesting deeper than
    /// a recursive walk has stack for.
    fn new(input: TokenStream) -> Flat {
        let mut flat = Flat::default();
        // The rest of each enclosing stream, with the record of its open group.
        let mut open: Vec<(token_stream::IntoIter, usize)> = Vec::new();
        let mut current = input.into_iter();
        flat.reserve(&current);
        loop {
            let tree = match current.next() {
                Some(tree) => tree,
                None => match open.pop() {
                    Some((outer, index)) => {
                        flat.tokens[index].tree_len = (flat.tokens.len() - index - 1) as u64;
                        current = outer;
                        continue;
                    }
                    None => break,
                },
            };
            let index = flat.push(&tree);
            if let TokenTree::Group(group) = &tree {
                let inner = group.stream().into_iter();
                flat.reserve(&inner);
                open.push((std::mem::replace(&mut current, inner), index));
            }
            flat.trees.push(tree);
        }
        flat
    }

    /// Room for the trees that `stream` still holds, and a byte of text for
    /// each: the compiler hands them over all at once, so the count is known.
    fn reserve(&mut self, stream: &token_stream::IntoIter) {
        let more = stream.size_hint().0;
        self.tokens.reserve(more);
        self.trees.reserve(more);
        self.text.0.reserve(more);
    }

    /// The next record's span handle: its index while one fits.
    fn next_handle(&self) -> u32 {
        let index = self.tokens.len();
        if index < abi::CALL_SITE as usize {
            index as u32
        } else {
            abi::CALL_SITE
        }
    }

    fn push(&mut self, tree: &TokenTree) -> usize {
        let start = self.text.0.len();
        let (mut spacing, mut delimiter) = (0, 0);
        // Written in place: a string per token costs the compiler's time on long inputs.
        let kind = match tree {
            TokenTree::Ident(ident) => {
                let _ = write!(self.text, "{}", ident);
                abi::IDENT
            }
            TokenTree::Punct(punct) => {
                self.text.push(punct.as_char());
                spacing = match punct.spacing() {
                    Spacing::Alone => abi::ALONE,
                    Spacing::Joint => abi::JOINT,
                };
                abi::PUNCT
            }
            TokenTree::Literal(literal) => {
                let _ = write!(self.text, "{}", literal);
                abi::LITERAL
            }
            TokenTree::Group(group) => {
                delimiter = match group.delimiter() {
                    Delimiter::Parenthesis => abi::PARENTHESIS,
                    Delimiter::Brace => abi::BRACE,
                    Delimiter::Bracket => abi::BRACKET,
                    Delimiter::None => abi::NO_DELIMITER,
                };
                abi::GROUP
            }
        };
        self.tokens.push(abi::InputRecord {
            text_offset: start as u64,
            text_len: (self.text.0.len() - start) as u64,
            tree_len: 0,
            span: self.next_handle(),
            kind,
            spacing,
            delimiter,
        });
        self.tokens.len() - 1
    }
}

/// What the core's callbacks see: the input's tokens, and the debug texts
/// rendered so far, alive until the call returns.
struct Context<'a> {
    trees: &'a [TokenTree],
    rendered: RefCell<Vec<String>>,
}

/// Line from 1 and column from 0 of the start of `span`.
#[cfg(span_location)]
#[allow(clippy::incompatible_msrv)] // the build script sets span_location only from 1.88 on
fn start_of(span: Span) -> (u64, u64) {
    (span.line() as u64, span.column().saturating_sub(1) as u64)
}

/// Compilers before span locations give every position as line 0, column 0.
#[cfg(not(span_location))]
fn start_of(_span: Span) -> (u64, u64) {
    (0, 0)
}

/// What `answer` makes of input tree `token`; `None` for an unknown token or a
/// panic, which never unwinds into the core.
fn answer_about<T>(
    context: *mut c_void,
    token: u64,
    answer: impl FnOnce(&Context, &TokenTree) -> Option<T>,
) -> Option<T> {
    // SAFETY: `context` is the `Context` that `expand` passed, alive during the call.
    let context = unsafe { &*(context as *const Context) };
    let found = panic::catch_unwind(AssertUnwindSafe(|| {
        answer(context, context.trees.get(usize::try_from(token).ok()?)?)
    }));
    found.ok().flatten()
}

/// The core's `start`: the start of the token's span.
extern "C" fn start_callback(
    context: *mut c_void,
    token: u64,
    line: *mut u64,
    column: *mut u64,
) -> u8 {
    match answer_about(context, token, |_, tree| Some(start_of(tree.span()))) {
        Some((start_line, start_column)) => {
            // SAFETY: the core passes two writable `u64`s.
            unsafe {
                *line = start_line;
                *column = start_column;
            }
            1
        }
        None => 0,
    }
}

/// The core's `debug`: the token's `Debug` rendering, kept in the context.
extern "C" fn debug_callback(
    context: *mut c_void,
    token: u64,
    text: *mut *const c_char,
    text_len: *mut u64,
) -> u8 {
    let found = answer_about(context, token, |context, tree| {
        let rendered = format!("{:?}", tree);
        // The heap buffer stays where it is when the list grows.
        let answer = (rendered.as_ptr() as *const c_char, rendered.len() as u64);
        context.rendered.try_borrow_mut().ok()?.push(rendered);
        Some(answer)
    });
    match found {
        Some((data, len)) => {
            // SAFETY: the core passes a writable pointer and length.
            unsafe {
                *text = data;
                *text_len = len;
            }
            1
        }
        None => 0,
    }
}

/// The core's answer, freed by the core when dropped.
struct Answer(abi::Output);

impl Drop for Answer {
    fn drop(&mut self) {
        // SAFETY: `owner` came from `at_expand` and is freed once, here.
        unsafe { abi::at_free(self.0.owner) }
    }
}

impl Answer {
    /// The answer's buffers as slices; its stop message as the error.
    fn view(&self) -> Result<View<'_>, String> {
        // SAFETY: the core keeps every buffer of the answer alive until it is freed.
        let (stop, text, items) = unsafe {
            (
                raw_slice(self.0.stop as *const u8, self.0.stop_len),
                raw_slice(self.0.text as *const u8, self.0.text_len),
                raw_slice(self.0.items, self.0.item_count),
            )
        };
        if !stop.is_empty() {
            return Err(String::from_utf8_lossy(stop).into_owned());
        }
        Ok(View { items, text, root: self.0.root })
    }
}

/// `len` values at `data`; empty for none or null.
///
/// # Safety
/// A non-null `data` must point to `len` values alive for `'a`.
unsafe fn raw_slice<'a, T>(data: *const T, len: u64) -> &'a [T] {
    if len == 0 || data.is_null() {
        return &[];
    }
    slice::from_raw_parts(data, len as usize)
}

/// An expansion's items and text, as the core laid them out.
struct View<'a> {
    items: &'a [abi::OutputItem],
    text: &'a [u8],
    root: u64,
}

/// Makes the trees and streams that the decoder describes; `None` where an
/// item refers to something the builder does not have.
trait Builder {
    type Stream: Clone + Default;
    type Tree;
    /// A leaf item, with its text for `OUT_IDENT` and `OUT_STRING` (else empty).
    fn leaf(&mut self, item: &abi::OutputItem, text: &str) -> Option<Self::Tree>;
    fn group(&mut self, delimiter: u8, content: Self::Stream, span: u32) -> Option<Self::Tree>;
    fn extend(&mut self, stream: &mut Self::Stream, trees: Vec<Self::Tree>);
    fn append(&mut self, stream: &mut Self::Stream, other: Self::Stream);
}

/// Builds every stream definition in order, without recursion; groups and
/// splices take or clone streams defined before them.
fn decode<B: Builder>(view: &View<'_>, builder: &mut B) -> Result<B::Stream, String> {
    let malformed = || "all-tuples: the core returned a malformed expansion".to_string();
    let str_at = |item: &abi::OutputItem| {
        let start = usize::try_from(item.text_offset).ok()?;
        let end = start.checked_add(usize::try_from(item.text_len).ok()?)?;
        view.text.get(start..end).and_then(|bytes| std::str::from_utf8(bytes).ok())
    };

    let mut streams: Vec<Option<B::Stream>> = Vec::new();
    let mut built: Option<B::Stream> = None;
    let mut trees: Vec<B::Tree> = Vec::new();
    for item in view.items {
        let mut fetch = |id: u64| -> Option<B::Stream> {
            let slot = streams.get_mut(usize::try_from(id).ok()?)?;
            if item.last_use != 0 {
                slot.take()
            } else {
                slot.clone()
            }
        };
        let text = match item.kind {
            abi::OUT_IDENT | abi::OUT_STRING => str_at(item).ok_or_else(malformed)?,
            abi::OUT_PUNCT | abi::OUT_INT | abi::OUT_INT_USIZE | abi::OUT_INPUT_IDENT => "",
            abi::OUT_GROUP => {
                let content = fetch(item.stream()).ok_or_else(malformed)?;
                let group =
                    builder.group(item.delimiter(), content, item.span).ok_or_else(malformed)?;
                trees.push(group);
                continue;
            }
            abi::OUT_SPLICE => {
                let spliced = fetch(item.stream()).ok_or_else(malformed)?;
                flush(builder, &mut built, &mut trees);
                match &mut built {
                    Some(stream) => builder.append(stream, spliced),
                    None => built = Some(spliced),
                }
                continue;
            }
            abi::OUT_END => {
                flush(builder, &mut built, &mut trees);
                streams.push(Some(built.take().unwrap_or_default()));
                continue;
            }
            _ => return Err(malformed()),
        };
        trees.push(builder.leaf(item, text).ok_or_else(malformed)?);
    }
    let root = usize::try_from(view.root).ok().and_then(|root| streams.get_mut(root)?.take());
    root.ok_or_else(malformed)
}

/// Appends the pending trees to the stream being built, in one call.
fn flush<B: Builder>(builder: &mut B, built: &mut Option<B::Stream>, trees: &mut Vec<B::Tree>) {
    if trees.is_empty() {
        return;
    }
    builder.extend(built.get_or_insert_with(Default::default), std::mem::take(trees));
}

/// The compiler's tokens, with the input's spans and identifiers.
struct Compiler<'a>(&'a Flat);

impl Compiler<'_> {
    fn span(&self, handle: u32) -> Option<Span> {
        match handle {
            abi::CALL_SITE => Some(Span::call_site()),
            handle => self.0.trees.get(handle as usize).map(TokenTree::span),
        }
    }
}

impl Builder for Compiler<'_> {
    type Stream = TokenStream;
    type Tree = TokenTree;

    fn leaf(&mut self, item: &abi::OutputItem, text: &str) -> Option<TokenTree> {
        let handle = item.span;
        let mut tree: TokenTree = match item.kind {
            abi::OUT_IDENT if item.raw() => {
                return Some(Ident::new_raw(text, self.span(handle)?).into())
            }
            abi::OUT_IDENT => return Some(Ident::new(text, self.span(handle)?).into()),
            // The compiler's own identifier: one it has already reported is not remade.
            abi::OUT_INPUT_IDENT => {
                match self.0.trees.get(usize::try_from(item.input_record()).ok()?)? {
                    TokenTree::Ident(ident) => {
                        let mut ident = ident.clone();
                        ident.set_span(self.span(handle)?);
                        return Some(ident.into());
                    }
                    _ => return None,
                }
            }
            abi::OUT_PUNCT => {
                let spacing =
                    if item.spacing() == abi::JOINT { Spacing::Joint } else { Spacing::Alone };
                Punct::new(char::from(item.ch), spacing).into()
            }
            abi::OUT_INT => Literal::usize_unsuffixed(item.integer() as usize).into(),
            abi::OUT_INT_USIZE => Literal::usize_suffixed(item.integer() as usize).into(),
            _ => Literal::string(text).into(),
        };
        // The call site is every new token's default.
        if handle != abi::CALL_SITE {
            tree.set_span(self.span(handle)?);
        }
        Some(tree)
    }

    fn group(&mut self, delimiter: u8, content: TokenStream, handle: u32) -> Option<TokenTree> {
        let delimiter = match delimiter {
            abi::PARENTHESIS => Delimiter::Parenthesis,
            abi::BRACE => Delimiter::Brace,
            abi::BRACKET => Delimiter::Bracket,
            _ => Delimiter::None,
        };
        let mut group = Group::new(delimiter, content);
        if handle != abi::CALL_SITE {
            group.set_span(self.span(handle)?);
        }
        Some(group.into())
    }

    fn extend(&mut self, stream: &mut TokenStream, trees: Vec<TokenTree>) {
        stream.extend(trees);
    }

    fn append(&mut self, stream: &mut TokenStream, other: TokenStream) {
        stream.extend(Some(other));
    }
}

#[cfg(test)]
mod tests;
