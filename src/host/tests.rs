//! The decoder on hand-built answers, through a builder of text: the
//! compiler's token types work only inside a macro expansion.

use super::abi::{self, OutputItem};
use super::{decode, Builder, View};

/// Renders what the decoder asks for: `name@span`, `,~` for a joint punct,
/// `in0` for input identifier 0 (the only one it has).
struct Text;

fn at(text: String, span: u32) -> String {
    if span == abi::CALL_SITE {
        text
    } else {
        format!("{}@{}", text, span)
    }
}

fn joined(mut stream: String, tree: String) -> String {
    if !stream.is_empty() {
        stream.push(' ');
    }
    stream + &tree
}

impl Builder for Text {
    type Stream = String;
    type Tree = String;

    fn leaf(&mut self, item: &OutputItem, text: &str) -> Option<String> {
        let text = match item.kind {
            abi::OUT_IDENT => format!("{}{}", if item.raw() { "r#" } else { "" }, text),
            abi::OUT_INPUT_IDENT if item.input_record() == 0 => "in0".to_string(),
            abi::OUT_INPUT_IDENT => return None,
            abi::OUT_PUNCT => {
                format!(
                    "{}{}",
                    char::from(item.ch),
                    if item.spacing() == abi::JOINT { "~" } else { "" }
                )
            }
            abi::OUT_INT => item.integer().to_string(),
            abi::OUT_INT_USIZE => format!("{}usize", item.integer()),
            _ => format!("{:?}", text),
        };
        Some(at(text, item.span))
    }

    fn group(&mut self, delimiter: u8, content: String, span: u32) -> Option<String> {
        let (open, close) = match delimiter {
            abi::PARENTHESIS => ("(", ")"),
            abi::BRACE => ("{", "}"),
            abi::BRACKET => ("[", "]"),
            _ => ("«", "»"),
        };
        Some(at(format!("{}{}{}", open, content, close), span))
    }

    fn extend(&mut self, stream: &mut String, trees: Vec<String>) {
        *stream = trees.into_iter().fold(std::mem::take(stream), joined);
    }

    fn append(&mut self, stream: &mut String, other: String) {
        *stream = joined(std::mem::take(stream), other);
    }
}

/// An item whose word union holds `word` and whose byte union holds `byte`.
fn item(kind: u8, word: u64, byte: u8) -> OutputItem {
    OutputItem {
        word,
        text_offset: 0,
        text_len: 0,
        span: abi::CALL_SITE,
        kind,
        byte,
        last_use: 0,
        ch: 0,
    }
}

fn text(kind: u8, offset: u64, len: u64) -> OutputItem {
    OutputItem { text_offset: offset, text_len: len, ..item(kind, 0, 0) }
}

fn spanned(mut item: OutputItem, span: u32) -> OutputItem {
    item.span = span;
    item
}

fn last_use(mut item: OutputItem) -> OutputItem {
    item.last_use = 1;
    item
}

fn punct(ch: u8, spacing: u8) -> OutputItem {
    OutputItem { ch, ..item(abi::OUT_PUNCT, 0, spacing) }
}

fn end() -> OutputItem {
    item(abi::OUT_END, 0, 0)
}

const TEXT: &[u8] = b"xfn\"q\xff";

fn run(items: &[OutputItem], root: u64) -> Result<String, String> {
    decode(&View { items, text: TEXT, root }, &mut Text)
}

#[test]
fn well_formed_answers_rebuild() {
    let cases: &[(&str, Vec<OutputItem>, u64, &str)] = &[
        ("one empty stream", vec![end()], 0, ""),
        (
            "every leaf kind, with spans and spacing",
            vec![
                spanned(text(abi::OUT_IDENT, 0, 1), 3),
                text(abi::OUT_IDENT, 1, 2),
                OutputItem { byte: 1, ..text(abi::OUT_IDENT, 1, 2) },
                spanned(item(abi::OUT_INPUT_IDENT, 0, 0), 7),
                punct(b',', abi::JOINT),
                punct(b';', abi::ALONE),
                item(abi::OUT_INT, 12, 0),
                item(abi::OUT_INT_USIZE, 3, 0),
                text(abi::OUT_STRING, 0, 3),
                end(),
            ],
            0,
            "x@3 fn r#fn in0@7 ,~ ; 12 3usize \"xfn\"",
        ),
        (
            "a shared stream cloned into a group, then taken by a splice",
            vec![
                text(abi::OUT_IDENT, 0, 1),
                end(),
                spanned(item(abi::OUT_GROUP, 0, abi::BRACKET), 2),
                punct(b',', abi::ALONE),
                last_use(item(abi::OUT_SPLICE, 0, 0)),
                end(),
            ],
            1,
            "[x]@2 , x",
        ),
        (
            "splices before and after trees, and a stream that is one splice",
            vec![
                text(abi::OUT_IDENT, 0, 1),
                end(),
                item(abi::OUT_SPLICE, 0, 0),
                end(),
                item(abi::OUT_SPLICE, 1, 0),
                item(abi::OUT_GROUP, 1, abi::NO_DELIMITER),
                last_use(item(abi::OUT_SPLICE, 1, 0)),
                end(),
            ],
            2,
            "x «x» x",
        ),
    ];
    for (name, items, root, expected) in cases {
        assert_eq!(run(items, *root).as_deref(), Ok(*expected), "{}", name);
    }
}

#[test]
fn malformed_answers_are_errors() {
    let x = || text(abi::OUT_IDENT, 0, 1);
    let cases: &[(&str, Vec<OutputItem>, u64)] = &[
        ("no stream at all", vec![], 0),
        ("items after the last end only", vec![x()], 0),
        ("root beyond the streams", vec![end()], 1),
        (
            "root moved by a splice",
            vec![x(), end(), last_use(item(abi::OUT_SPLICE, 0, 0)), end()],
            0,
        ),
        (
            "a stream used after its last use",
            vec![
                x(),
                end(),
                last_use(item(abi::OUT_SPLICE, 0, 0)),
                item(abi::OUT_GROUP, 0, 0),
                end(),
            ],
            1,
        ),
        ("a group of a stream not yet defined", vec![item(abi::OUT_GROUP, 0, 0), end()], 0),
        ("a splice of itself", vec![item(abi::OUT_SPLICE, 0, 0), end()], 0),
        ("text beyond the buffer", vec![text(abi::OUT_IDENT, 4, 9), end()], 0),
        ("text offset wrapping", vec![text(abi::OUT_STRING, u64::MAX, 2), end()], 0),
        ("text that is not UTF-8", vec![text(abi::OUT_STRING, 4, 2), end()], 0),
        (
            "an input identifier the host does not have",
            vec![item(abi::OUT_INPUT_IDENT, 1, 0), end()],
            0,
        ),
        ("an unknown kind", vec![item(abi::OUT_END + 1, 0, 0), end()], 0),
    ];
    for (name, items, root) in cases {
        assert_eq!(
            run(items, *root),
            Err("all-tuples: the core returned a malformed expansion".to_string()),
            "{}",
            name
        );
    }
}
