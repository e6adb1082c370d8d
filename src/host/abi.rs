//! The `#[repr(C)]` mirror of `abi.h`; both sides pin the same sizes.

use std::os::raw::{c_char, c_void};

pub const ALL_TUPLES: u32 = 0;
pub const ALL_TUPLES_ENUMERATED: u32 = 1;
pub const ALL_TUPLES_WITH_SIZE: u32 = 2;

pub const IDENT: u8 = 0;
pub const PUNCT: u8 = 1;
pub const LITERAL: u8 = 2;
pub const GROUP: u8 = 3;

pub const PARENTHESIS: u8 = 0;
pub const BRACE: u8 = 1;
pub const BRACKET: u8 = 2;
pub const NO_DELIMITER: u8 = 3;

pub const ALONE: u8 = 0;
pub const JOINT: u8 = 1;

pub const CALL_SITE: u32 = u32::MAX;

pub const OUT_IDENT: u8 = 0;
pub const OUT_PUNCT: u8 = 1;
pub const OUT_INT: u8 = 2;
pub const OUT_INT_USIZE: u8 = 3;
pub const OUT_STRING: u8 = 4;
pub const OUT_GROUP: u8 = 5;
pub const OUT_SPLICE: u8 = 6;
pub const OUT_END: u8 = 7;

#[repr(C)]
#[derive(Clone, Copy, Default)]
pub struct InputToken {
    pub text_offset: u64,
    pub text_len: u64,
    pub debug_offset: u64,
    pub debug_len: u64,
    pub tree_len: u64,
    pub line: u64,
    pub column: u64,
    pub span: u32,
    pub kind: u8,
    pub spacing: u8,
    pub delimiter: u8,
    pub raw: u8,
}

#[repr(C)]
#[derive(Clone, Copy)]
pub struct OutputItem {
    pub value: u64,
    pub text_offset: u64,
    pub text_len: u64,
    pub span: u32,
    pub kind: u8,
    pub flag: u8,
    pub take: u8,
    pub ch: u8,
}

#[repr(C)]
pub struct Output {
    pub items: *const OutputItem,
    pub item_count: u64,
    pub text: *const c_char,
    pub text_len: u64,
    pub stream_count: u64,
    pub root: u64,
    pub stop: *const c_char,
    pub stop_len: u64,
    pub owner: *mut c_void,
}

const _: [(); 64] = [(); std::mem::size_of::<InputToken>()];
const _: [(); 32] = [(); std::mem::size_of::<OutputItem>()];
// As entry.cpp pins it for either pointer width.
const _: [(); OUTPUT_SIZE] = [(); std::mem::size_of::<Output>()];
const OUTPUT_SIZE: usize =
    if std::mem::size_of::<usize>() == 8 || std::mem::align_of::<u64>() == 8 { 72 } else { 56 };

extern "C" {
    pub fn at_v1_expand(
        macro_kind: u32,
        tokens: *const InputToken,
        token_count: u64,
        text: *const c_char,
        text_len: u64,
    ) -> Output;
    pub fn at_v1_free(owner: *mut c_void);
}
