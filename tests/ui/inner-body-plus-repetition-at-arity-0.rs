use all_tuples::all_tuples;

trait Count {}

// The matcher takes arity 0, the body's `$( … ),+` cannot give it: `*` does.
macro_rules! impl_count {
    ($($T:ident),*) => {
        impl<$($T),+> Count for ($($T,)*) {}
    };
}

all_tuples!(impl_count, 0, 2, T);

fn main() {}
