use all_tuples::all_tuples_enumerated_with_size;

fn reserve(_slots: isize) {}

trait Reserve {
    fn reserve_slots();
}

// The arity is a `usize` literal; a function taking `isize` needs `$len as isize`.
macro_rules! impl_reserve {
    ($len:expr, $(($i:tt, $T:ident)),*) => {
        impl<$($T),*> Reserve for ($($T,)*) {
            fn reserve_slots() {
                reserve($len);
            }
        }
    };
}

all_tuples_enumerated_with_size!(impl_reserve, 1, 12, T);

fn main() {}
