//! The `#[repr(C)]` mirror of `core/tokens/abi.h`; its test holds every field
//! offset and size against the table that the header's `static_assert`s read.

use std::os::raw::{c_char, c_void};

/// `AT_ABI_VERSION`: the core refuses a host of another version.
pub const ABI_VERSION: u32 = 4;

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
pub const OUT_INPUT_IDENT: u8 = 7;
pub const OUT_END: u8 = 8;

/// `at_input_record`: one token tree of the input.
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

/// The callbacks of `at_host`; they must never unwind into the core.
pub type StartFn = extern "C" fn(*mut c_void, u64, *mut u64, *mut u64) -> u8;
pub type DebugFn = extern "C" fn(*mut c_void, u64, *mut *const c_char, *mut u64) -> u8;

#[repr(C)]
pub struct Host {
    pub start: StartFn,
    pub debug: DebugFn,
    pub context: *mut c_void,
}

/// `at_output_item`; its two unions are read through the accessors named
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

extern "C" {
    pub fn at_expand(
        abi_version: u32,
        macro_name: *const c_char,
        macro_name_len: u64,
        tokens: *const InputRecord,
        token_count: u64,
        text: *const c_char,
        text_len: u64,
        host: *const Host,
    ) -> Output;
    pub fn at_free(owner: *mut c_void);
}

#[cfg(test)]
mod tests {
    use super::*;
    use std::mem::{size_of, MaybeUninit};

    /// The header's name of a field: its own, or the one after `as`.
    macro_rules! c_name {
        ($field:ident) => {
            stringify!($field)
        };
        ($field:ident as $c_name:ident) => {
            stringify!($c_name)
        };
    }

    /// `(header's name, offset)` of each listed field of `$ty`.
    macro_rules! offsets {
        ($ty:ty: $($field:ident $(as $c_name:ident)?),*) => {{
            let value = MaybeUninit::<$ty>::uninit();
            let base = value.as_ptr();
            // SAFETY: `addr_of!` takes the field's address without reading it.
            vec![$((c_name!($field $(as $c_name)?), unsafe { std::ptr::addr_of!((*base).$field) } as usize - base as usize)),*]
        }};
    }

    /// The header's `X(...)` lines of its layout and size tables, split at the commas.
    fn header_rows() -> Vec<Vec<String>> {
        include_str!("../../core/tokens/abi.h")
            .lines()
            .filter_map(|line| line.trim().strip_prefix("X(at_"))
            .filter_map(|rest| rest.split(')').next())
            .map(|row| row.split(',').map(|field| field.trim().to_string()).collect())
            .collect()
    }

    fn expected(row: &[String]) -> usize {
        let wide = cfg!(target_pointer_width = "64");
        row[if wide { row.len() - 2 } else { row.len() - 1 }].parse().expect("a number")
    }

    /// A mirrored type: its name in the header without `at_`, its size, its fields' offsets.
    type Mirrored = (&'static str, usize, Vec<(&'static str, usize)>);

    /// Every `AT_NAME = N` of the header's enums, and its version.
    fn header_constants() -> Vec<(String, u64)> {
        let mut found = Vec::new();
        for line in include_str!("../../core/tokens/abi.h").lines() {
            if let Some(version) = line.strip_prefix("#define AT_ABI_VERSION ") {
                found.push(("ABI_VERSION".to_string(), version.trim().parse().expect("a number")));
            }
            for part in line.split(['{', ',']) {
                if let Some((name, value)) =
                    part.trim().strip_prefix("AT_").and_then(|p| p.split_once(" = "))
                {
                    let digits: String = value.chars().take_while(char::is_ascii_digit).collect();
                    found.push((name.to_string(), digits.parse().expect("a number")));
                }
            }
        }
        found
    }

    #[test]
    fn every_constant_is_the_headers() {
        let ours: Vec<(&str, u64)> = vec![
            ("ABI_VERSION", u64::from(ABI_VERSION)),
            ("IDENT", IDENT.into()),
            ("PUNCT", PUNCT.into()),
            ("LITERAL", LITERAL.into()),
            ("GROUP", GROUP.into()),
            ("PARENTHESIS", PARENTHESIS.into()),
            ("BRACE", BRACE.into()),
            ("BRACKET", BRACKET.into()),
            ("NO_DELIMITER", NO_DELIMITER.into()),
            ("ALONE", ALONE.into()),
            ("JOINT", JOINT.into()),
            ("OUT_IDENT", OUT_IDENT.into()),
            ("OUT_PUNCT", OUT_PUNCT.into()),
            ("OUT_INT", OUT_INT.into()),
            ("OUT_INT_USIZE", OUT_INT_USIZE.into()),
            ("OUT_STRING", OUT_STRING.into()),
            ("OUT_GROUP", OUT_GROUP.into()),
            ("OUT_SPLICE", OUT_SPLICE.into()),
            ("OUT_INPUT_IDENT", OUT_INPUT_IDENT.into()),
            ("OUT_END", OUT_END.into()),
        ];
        let header = header_constants();
        let ours: Vec<(String, u64)> =
            ours.iter().map(|(name, value)| (name.to_string(), *value)).collect();
        assert_eq!(ours, header);
        assert_eq!(CALL_SITE, u32::MAX, "AT_CALL_SITE is UINT32_MAX");
    }

    #[test]
    fn every_offset_and_size_is_the_headers() {
        let mirror: Vec<Mirrored> = vec![
            (
                "input_record",
                size_of::<InputRecord>(),
                offsets!(InputRecord: text_offset, text_len, tree_len, span, kind, spacing, delimiter),
            ),
            ("host", size_of::<Host>(), offsets!(Host: start, debug, context)),
            (
                "output_item",
                size_of::<OutputItem>(),
                offsets!(OutputItem: word as integer, text_offset, text_len, span, kind, byte as raw, last_use, ch),
            ),
            (
                "output",
                size_of::<Output>(),
                offsets!(Output: item_count, text_len, root, stop_len, items, text, stop, owner),
            ),
        ];
        let rows = header_rows();
        let mut checked = 0;
        for (ty, size, fields) in &mirror {
            let sizes: Vec<&Vec<String>> =
                rows.iter().filter(|row| row.len() == 3 && row[0] == *ty).collect();
            assert_eq!(sizes.len(), 1, "one size of at_{}", ty);
            assert_eq!(*size, expected(sizes[0]), "size of at_{}", ty);
            let header: Vec<(String, usize)> = rows
                .iter()
                .filter(|row| row.len() == 4 && row[0] == *ty)
                .map(|row| (row[1].clone(), expected(row)))
                .collect();
            let ours: Vec<(String, usize)> =
                fields.iter().map(|(name, at)| (name.to_string(), *at)).collect();
            assert_eq!(ours, header, "fields of at_{}", ty);
            checked += 1 + header.len();
        }
        assert_eq!(checked, rows.len(), "every row of the header belongs to a mirrored type");
    }
}
