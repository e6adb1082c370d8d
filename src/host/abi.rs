//! The `#[repr(C)]` mirror of `abi.h`; both sides pin the same sizes.

use std::os::raw::{c_char, c_void};

/// The macros, as the core's table of them is indexed.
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
pub const OUT_INPUT_IDENT: u8 = 8;

/// `at_v3_input_record`: one token tree of the input.
#[repr(C)]
#[derive(Clone, Copy, Default)]
pub struct InputRecord {
    pub text_offset: u64,
    pub text_len: u64,
    pub tree_len: u64,
    pub span: u32,
    pub kind: u8,
    pub spacing: u8,
    pub delimiter: u8,
}

/// The callbacks of `at_v3_host`; they must never unwind into the core.
pub type StartFn = extern "C" fn(*mut c_void, u64, *mut u64, *mut u64) -> u8;
pub type DebugFn = extern "C" fn(*mut c_void, u64, *mut *const c_char, *mut u64) -> u8;

#[repr(C)]
pub struct Host {
    pub start: StartFn,
    pub debug: DebugFn,
    pub context: *mut c_void,
}

/// `at_v3_output_item`; its two unions are read through the accessors named
/// after their members, each for the kinds that `abi.h` gives it.
#[repr(C)]
#[derive(Clone, Copy)]
pub struct OutputItem {
    /// `integer`, `stream` or `input_record`.
    pub(super) word: u64,
    pub text_offset: u64,
    pub text_len: u64,
    pub span: u32,
    pub kind: u8,
    /// `raw`, `spacing` or `delimiter`.
    pub(super) byte: u8,
    pub last_use: u8,
    pub ch: u8,
}

impl OutputItem {
    /// `OUT_INT`, `OUT_INT_USIZE`: the literal's value.
    pub fn integer(&self) -> u64 {
        self.word
    }
    /// `OUT_GROUP`, `OUT_SPLICE`: a stream id defined before.
    pub fn stream(&self) -> u64 {
        self.word
    }
    /// `OUT_INPUT_IDENT`: index of an input record.
    pub fn input_record(&self) -> u64 {
        self.word
    }
    /// `OUT_IDENT`: a raw identifier.
    pub fn raw(&self) -> bool {
        self.byte != 0
    }
    /// `OUT_PUNCT`: `ALONE` or `JOINT`.
    pub fn spacing(&self) -> u8 {
        self.byte
    }
    /// `OUT_GROUP`.
    pub fn delimiter(&self) -> u8 {
        self.byte
    }
}

#[repr(C)]
pub struct Output {
    pub item_count: u64,
    pub text_len: u64,
    pub root: u64,
    pub stop_len: u64,
    pub items: *const OutputItem,
    pub text: *const c_char,
    pub stop: *const c_char,
    pub owner: *mut c_void,
}

const _: [(); 32] = [(); std::mem::size_of::<InputRecord>()];
const _: [(); 32] = [(); std::mem::size_of::<OutputItem>()];
#[cfg(target_pointer_width = "64")]
const _: [(); 64] = [(); std::mem::size_of::<Output>()];
#[cfg(target_pointer_width = "64")]
const _: [(); 24] = [(); std::mem::size_of::<Host>()];
#[cfg(target_pointer_width = "32")]
const _: [(); 48] = [(); std::mem::size_of::<Output>()];
#[cfg(target_pointer_width = "32")]
const _: [(); 12] = [(); std::mem::size_of::<Host>()];

extern "C" {
    pub fn at_v3_expand(
        macro_kind: u32,
        tokens: *const InputRecord,
        token_count: u64,
        text: *const c_char,
        text_len: u64,
        host: *const Host,
    ) -> Output;
    pub fn at_v3_free(owner: *mut c_void);
}
