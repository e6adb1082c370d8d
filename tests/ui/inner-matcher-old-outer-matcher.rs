use all_tuples::all_tuples_enumerated_with_size;

trait Encode {}

// Each call is one arity: the outer `$( … )+` and the `=>` between the arity
// and its elements go, and the arity is followed by a comma.
macro_rules! tuple_impls {
    ($($len:tt => ($($n:tt $T:ident)+))+) => {
        $(
            impl<$($T),+> Encode for ($($T,)+) {}
        )+
    };
}

all_tuples_enumerated_with_size!(tuple_impls, 1, 2, T);

fn main() {}
