//! Implements three small traits for every tuple of up to 16 elements, one
//! with each of three macros, declares a struct per length with
//! `all_tuples_named!`, and prints what they compute; `serialize.rs` uses
//! `all_tuples_enumerated_with_size!`.

use all_tuples::{all_tuples, all_tuples_enumerated, all_tuples_named, all_tuples_with_size};
use std::fmt::Debug;

/// Renders every element of a tuple.
trait Describe {
    fn describe(&self) -> Vec<String>;
}

macro_rules! impl_describe {
    ($(($T:ident, $t:ident)),*) => {
        impl<$($T: Debug),*> Describe for ($($T,)*) {
            fn describe(&self) -> Vec<String> {
                let ($($t,)*) = self;
                vec![$(format!("{:?}", $t)),*]
            }
        }
    };
}

all_tuples!(impl_describe, 0, 16, T, t);

/// The number of elements, known at compile time.
trait Len {
    const LEN: usize;
}

macro_rules! impl_len {
    ($N:expr, $($T:ident),*) => {
        impl<$($T),*> Len for ($($T,)*) {
            const LEN: usize = $N;
        }
    };
}

all_tuples_with_size!(impl_len, 0, 16, T);

/// The position and type name of every element.
trait Fields {
    fn fields() -> Vec<(usize, &'static str)>;
}

macro_rules! impl_fields {
    ($(($i:tt, $T:ident)),*) => {
        impl<$($T),*> Fields for ($($T,)*) {
            fn fields() -> Vec<(usize, &'static str)> {
                vec![$(($i, std::any::type_name::<$T>())),*]
            }
        }
    };
}

all_tuples_enumerated!(impl_fields, 0, 16, T);

macro_rules! declare_row {
    ($Row:ident, $N:expr, $(($i:tt, $T:ident)),*) => {
        #[doc = concat!("The ", $N, " elements of a tuple as a struct of their own.")]
        #[derive(Debug)]
        #[allow(dead_code)] // main builds only one of them
        struct $Row<$($T),*>($($T),*);

        impl<$($T),*> From<($($T,)*)> for $Row<$($T),*> {
            fn from(tuple: ($($T,)*)) -> Self {
                $Row($(tuple.$i),*)
            }
        }
    };
}

// struct Row1<T0>(T0); … struct Row16<T0, …, T15>(…); each with its `From`.
all_tuples_named!(declare_row, 1, 16, Row, T);

fn main() {
    let tuple = (1u8, 'x', "three", 4.5f32);
    println!("describe: {:?}", tuple.describe());
    println!("len: {}", <(u8, char, &str, f32)>::LEN);
    println!("fields: {:?}", <(u8, char, &str, f32)>::fields());
    println!("row: {:?}", Row4::from(tuple));

    println!("len of the 0-tuple: {}", <()>::LEN);
    type Sixteen = (u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, bool);
    println!("len of a 16-tuple: {}", Sixteen::LEN);
    println!("last field of a 16-tuple: {:?}", Sixteen::fields().last());
}
