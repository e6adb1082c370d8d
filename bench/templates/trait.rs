// Workload `trait`: a small trait implemented for every tuple, as users write it.
#![recursion_limit = "4096"]
#![allow(unused)]

pub trait Describe {
    fn describe(&self) -> usize;
}

impl Describe for u8 {
    fn describe(&self) -> usize {
        usize::from(*self)
    }
}

macro_rules! impl_describe {
    ($(($T:ident, $t:ident)),*) => {
        impl<$($T: Describe),*> Describe for ($($T,)*) {
            fn describe(&self) -> usize {
                let ($($t,)*) = self;
                0 $(+ $t.describe())*
            }
        }
    };
}
@GENERATOR@
mod generated {
    use super::Describe;
@INVOCATIONS@
}
