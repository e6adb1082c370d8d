//! The host boundary: flattens the compiler's tokens for the C++ core, calls
//! it once, and rebuilds its answer as the compiler's tokens.

mod abi;

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};
use std::os::raw::c_char;
use std::slice;

/// Which macro is expanding.
#[derive(Clone, Copy)]
#[allow(clippy::enum_variant_names)] // named after the three macros
pub enum Macro {
    AllTuples = abi::ALL_TUPLES as isize,
    AllTuplesEnumerated = abi::ALL_TUPLES_ENUMERATED as isize,
    AllTuplesWithSize = abi::ALL_TUPLES_WITH_SIZE as isize,
}

/// Expands one invocation. An internal stop of the core becomes a panic with
/// its message, which the compiler reports at the invocation.
pub fn expand(which: Macro, input: TokenStream) -> TokenStream {
    let mut flat = Flat::default();
    flat.push_stream(input, true);
    // SAFETY: the pointers and lengths describe live buffers of `flat`; the
    // core reads them during the call only and never unwinds.
    let output = unsafe {
        abi::at_v1_expand(
            which as u32,
            flat.tokens.as_ptr(),
            flat.tokens.len() as u64,
            flat.text.as_ptr() as *const c_char,
            flat.text.len() as u64,
        )
    };
    let answer = Answer(output);
    match answer.rebuild(&flat.spans) {
        Ok(stream) => stream,
        Err(message) => {
            drop(answer);
            panic!("{}", message)
        }
    }
}

/// The input as flat records, their texts, and the span table.
#[derive(Default)]
struct Flat {
    tokens: Vec<abi::InputToken>,
    text: String,
    spans: Vec<Span>,
}

impl Flat {
    fn push_stream(&mut self, stream: TokenStream, top_level: bool) {
        for tree in stream {
            self.push_tree(tree, top_level);
        }
    }

    fn push_tree(&mut self, tree: TokenTree, top_level: bool) {
        let span = tree.span();
        let (line, column) = start_of(span);
        let mut record = abi::InputToken {
            span: u32::try_from(self.spans.len()).unwrap_or(abi::CALL_SITE),
            line,
            column,
            ..abi::InputToken::default()
        };
        self.spans.push(span);
        if top_level {
            // Only top-level tokens can appear in a message with their rendering.
            let (offset, len) = self.push_text(&format!("{:?}", tree));
            record.debug_offset = offset;
            record.debug_len = len;
        }
        let text = match &tree {
            TokenTree::Ident(ident) => {
                record.kind = abi::IDENT;
                let text = ident.to_string();
                record.raw = u8::from(text.starts_with("r#"));
                text
            }
            TokenTree::Punct(punct) => {
                record.kind = abi::PUNCT;
                record.spacing = match punct.spacing() {
                    Spacing::Alone => abi::ALONE,
                    Spacing::Joint => abi::JOINT,
                };
                punct.as_char().to_string()
            }
            TokenTree::Literal(literal) => {
                record.kind = abi::LITERAL;
                literal.to_string()
            }
            TokenTree::Group(group) => {
                record.kind = abi::GROUP;
                record.delimiter = match group.delimiter() {
                    Delimiter::Parenthesis => abi::PARENTHESIS,
                    Delimiter::Brace => abi::BRACE,
                    Delimiter::Bracket => abi::BRACKET,
                    Delimiter::None => abi::NO_DELIMITER,
                };
                String::new()
            }
        };
        let (offset, len) = self.push_text(&text);
        record.text_offset = offset;
        record.text_len = len;
        let index = self.tokens.len();
        self.tokens.push(record);
        if let TokenTree::Group(group) = tree {
            self.push_stream(group.stream(), false);
            self.tokens[index].tree_len = (self.tokens.len() - index - 1) as u64;
        }
    }

    fn push_text(&mut self, text: &str) -> (u64, u64) {
        let offset = self.text.len() as u64;
        self.text.push_str(text);
        (offset, text.len() as u64)
    }
}

/// Line from 1 and column from 0 of the start of `span`.
#[cfg(span_location)]
#[allow(clippy::incompatible_msrv)] // build.rs sets span_location only from 1.88 on
fn start_of(span: Span) -> (u64, u64) {
    (span.line() as u64, span.column().saturating_sub(1) as u64)
}

/// Compilers before span locations give every position as line 0, column 0.
#[cfg(not(span_location))]
fn start_of(_span: Span) -> (u64, u64) {
    (0, 0)
}

/// The core's answer, freed by the core when dropped.
struct Answer(abi::Output);

impl Drop for Answer {
    fn drop(&mut self) {
        // SAFETY: `owner` came from `at_v1_expand` and is freed once, here.
        unsafe { abi::at_v1_free(self.0.owner) }
    }
}

impl Answer {
    fn bytes(&self, data: *const c_char, len: u64) -> &[u8] {
        if len == 0 || data.is_null() {
            return &[];
        }
        // SAFETY: the core keeps `len` bytes at `data` alive until it is freed.
        unsafe { slice::from_raw_parts(data as *const u8, len as usize) }
    }

    fn items(&self) -> &[abi::OutputItem] {
        if self.0.item_count == 0 || self.0.items.is_null() {
            return &[];
        }
        // SAFETY: as for `bytes`, for `item_count` items.
        unsafe { slice::from_raw_parts(self.0.items, self.0.item_count as usize) }
    }

    /// Builds every stream definition in order; groups and splices take or
    /// clone streams defined before them. Errors are the core's stop message.
    fn rebuild(&self, spans: &[Span]) -> Result<TokenStream, String> {
        let stop = self.bytes(self.0.stop, self.0.stop_len);
        if !stop.is_empty() {
            return Err(String::from_utf8_lossy(stop).into_owned());
        }
        let text = self.bytes(self.0.text, self.0.text_len);
        let malformed = || "all-tuples: the core returned a malformed expansion".to_string();
        let str_at = |item: &abi::OutputItem| {
            let start = item.text_offset as usize;
            text.get(start..start.checked_add(item.text_len as usize)?)
                .and_then(|bytes| std::str::from_utf8(bytes).ok())
        };
        let span_at = |handle: u32| match handle {
            abi::CALL_SITE => Some(Span::call_site()),
            handle => spans.get(handle as usize).copied(),
        };

        let mut streams: Vec<Option<TokenStream>> = Vec::new();
        let mut built: Option<TokenStream> = None;
        let mut trees: Vec<TokenTree> = Vec::new();
        for item in self.items() {
            let mut fetch = |id: u64| -> Option<TokenStream> {
                let slot = streams.get_mut(id as usize)?;
                if item.take != 0 {
                    slot.take()
                } else {
                    slot.clone()
                }
            };
            match item.kind {
                abi::OUT_IDENT => {
                    let name = str_at(item).ok_or_else(malformed)?;
                    let span = span_at(item.span).ok_or_else(malformed)?;
                    let ident = if item.flag != 0 {
                        Ident::new_raw(name, span)
                    } else {
                        Ident::new(name, span)
                    };
                    trees.push(ident.into());
                }
                abi::OUT_PUNCT => {
                    let spacing =
                        if item.flag == abi::JOINT { Spacing::Joint } else { Spacing::Alone };
                    let mut punct = Punct::new(char::from(item.ch), spacing);
                    set_span(item.span, span_at(item.span), |span| punct.set_span(span))
                        .ok_or_else(malformed)?;
                    trees.push(punct.into());
                }
                abi::OUT_INT | abi::OUT_INT_USIZE | abi::OUT_STRING => {
                    let mut literal = match item.kind {
                        abi::OUT_INT => Literal::usize_unsuffixed(item.value as usize),
                        abi::OUT_INT_USIZE => Literal::usize_suffixed(item.value as usize),
                        _ => Literal::string(str_at(item).ok_or_else(malformed)?),
                    };
                    set_span(item.span, span_at(item.span), |span| literal.set_span(span))
                        .ok_or_else(malformed)?;
                    trees.push(literal.into());
                }
                abi::OUT_GROUP => {
                    let delimiter = match item.flag {
                        abi::PARENTHESIS => Delimiter::Parenthesis,
                        abi::BRACE => Delimiter::Brace,
                        abi::BRACKET => Delimiter::Bracket,
                        _ => Delimiter::None,
                    };
                    let mut group = Group::new(delimiter, fetch(item.value).ok_or_else(malformed)?);
                    set_span(item.span, span_at(item.span), |span| group.set_span(span))
                        .ok_or_else(malformed)?;
                    trees.push(group.into());
                }
                abi::OUT_SPLICE => {
                    let spliced = fetch(item.value).ok_or_else(malformed)?;
                    flush(&mut built, &mut trees);
                    match &mut built {
                        Some(stream) => stream.extend(Some(spliced)),
                        None => built = Some(spliced),
                    }
                }
                abi::OUT_END => {
                    flush(&mut built, &mut trees);
                    streams.push(Some(built.take().unwrap_or_default()));
                }
                _ => return Err(malformed()),
            }
        }
        let root = streams.get_mut(self.0.root as usize).and_then(Option::take);
        root.ok_or_else(malformed)
    }
}

/// Applies a span from the input; the call site is every new token's default.
fn set_span(handle: u32, span: Option<Span>, apply: impl FnOnce(Span)) -> Option<()> {
    if handle != abi::CALL_SITE {
        apply(span?);
    }
    Some(())
}

/// Appends the pending trees to the stream being built, in one call.
fn flush(built: &mut Option<TokenStream>, trees: &mut Vec<TokenTree>) {
    if trees.is_empty() {
        return;
    }
    match built {
        Some(stream) => stream.extend(trees.drain(..)),
        None => *built = Some(trees.drain(..).collect()),
    }
}
