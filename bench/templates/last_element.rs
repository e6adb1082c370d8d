// Workload `last-element`: a trait whose tuple impls treat the last element
// apart, as a fuzzing-input generator's do. @TAKE_REST@ is one variant's body
// of `take_rest`.
#![allow(unused)]

pub trait FromBytes: Sized {
    /// A length byte, then that many bytes.
    fn take_part(input: &mut &[u8]) -> Option<Self>;
    /// All that is left.
    fn take_rest(input: &mut &[u8]) -> Option<Self>;
}

impl FromBytes for u8 {
    fn take_part(input: &mut &[u8]) -> Option<Self> {
        let (&byte, rest) = input.split_first()?;
        *input = rest;
        Some(byte)
    }
    fn take_rest(input: &mut &[u8]) -> Option<Self> {
        let byte = input.first().copied();
        *input = &[];
        byte
    }
}

impl FromBytes for Vec<u8> {
    fn take_part(input: &mut &[u8]) -> Option<Self> {
        let (&len, rest) = input.split_first()?;
        if rest.len() < usize::from(len) {
            return None;
        }
        let (part, rest) = rest.split_at(usize::from(len));
        *input = rest;
        Some(part.to_vec())
    }
    fn take_rest(input: &mut &[u8]) -> Option<Self> {
        let all = input.to_vec();
        *input = &[];
        Some(all)
    }
}

fn take<T: FromBytes, const LAST: bool>(input: &mut &[u8]) -> Option<T> {
    if LAST {
        T::take_rest(input)
    } else {
        T::take_part(input)
    }
}

macro_rules! impl_from_bytes {
    ($len:expr, $(($i:tt, $T:ident)),*) => {
        impl<$($T: FromBytes),*> FromBytes for ($($T,)*) {
            fn take_part(input: &mut &[u8]) -> Option<Self> {
                Some(($($T::take_part(input)?,)*))
            }
            fn take_rest(input: &mut &[u8]) -> Option<Self> {
                @TAKE_REST@
            }
        }
    };
}

all_tuples::all_tuples_enumerated_with_size!(impl_from_bytes, 1, @END@, T);
