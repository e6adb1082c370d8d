//! Implements a serialization-style trait for every tuple of up to 16
//! elements with one call of `all_tuples_enumerated_with_size!`: the tuple's
//! length goes into text as a literal, and each field is written by its index.

use all_tuples::all_tuples_enumerated_with_size;

/// Writes values in a small text format: `tuple(2)[1, "two"]`.
#[derive(Default)]
struct Serializer {
    out: String,
}

impl Serializer {
    fn write(&mut self, text: &str) {
        self.out.push_str(text);
    }

    /// Starts a tuple of `len` fields, to be written one by one.
    fn begin_tuple(&mut self, len: usize) -> TupleSerializer<'_> {
        self.write(&format!("tuple({})[", len));
        TupleSerializer { serializer: self, len, written: 0 }
    }
}

/// A tuple being written: each field after a separator, then the end.
struct TupleSerializer<'a> {
    serializer: &'a mut Serializer,
    len: usize,
    written: usize,
}

impl TupleSerializer<'_> {
    fn field<T: Serialize>(mut self, value: &T) -> Self {
        if self.written > 0 {
            self.serializer.write(", ");
        }
        value.serialize(self.serializer);
        self.written += 1;
        self
    }

    fn end(self) {
        assert_eq!(self.written, self.len, "a tuple's fields must match its length");
        self.serializer.write("]");
    }
}

/// A value that the format can write.
trait Serialize {
    /// What a reader expects in place of the value, for its error messages.
    const EXPECTING: &'static str;

    fn serialize(&self, serializer: &mut Serializer);
}

impl Serialize for u32 {
    const EXPECTING: &'static str = "an unsigned integer";

    fn serialize(&self, serializer: &mut Serializer) {
        serializer.write(&self.to_string());
    }
}

impl Serialize for bool {
    const EXPECTING: &'static str = "a boolean";

    fn serialize(&self, serializer: &mut Serializer) {
        serializer.write(if *self { "true" } else { "false" });
    }
}

impl Serialize for &str {
    const EXPECTING: &'static str = "a string";

    fn serialize(&self, serializer: &mut Serializer) {
        serializer.write(&format!("{:?}", self));
    }
}

// `$len` is the arity as `2usize`, which `concat!` writes as `2`; `$n` is
// the unsuffixed index that names the field.
macro_rules! impl_serialize_tuple {
    ($len:expr, $(($n:tt, $T:ident)),*) => {
        impl<$($T: Serialize),*> Serialize for ($($T,)*) {
            const EXPECTING: &'static str = concat!("a tuple of size ", $len);

            fn serialize(&self, serializer: &mut Serializer) {
                let tuple = serializer.begin_tuple($len);
                $(let tuple = tuple.field(&self.$n);)*
                tuple.end();
            }
        }
    };
}

all_tuples_enumerated_with_size!(impl_serialize_tuple, 0, 16, T);

fn to_text<T: Serialize>(value: &T) -> String {
    let mut serializer = Serializer::default();
    value.serialize(&mut serializer);
    serializer.out
}

fn main() {
    println!("{}", to_text(&(1u32, "two", true)));
    println!("{}", to_text(&((1u32, false), ("nested",))));
    println!("{}", to_text(&()));
    type Sixteen =
        (u32, u32, u32, u32, u32, u32, u32, u32, u32, u32, u32, u32, u32, u32, u32, bool);
    let sixteen: Sixteen = (0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, true);
    println!("{}", to_text(&sixteen));
    // What a reader would say when the input holds a string in place of a tuple.
    println!("invalid type: a string, expected {}", <(u32, bool)>::EXPECTING);
    println!("invalid type: a string, expected {}", Sixteen::EXPECTING);
}
