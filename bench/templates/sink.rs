// Workload `sink`: the inner macro discards its arguments, so what is left is the
// cost of producing the invocations and of matching them once.
#![recursion_limit = "4096"]
#![allow(unused)]

macro_rules! sink {
    ($($t:tt)*) => {@CHECK@};
}
@GENERATOR@
mod generated {
@INVOCATIONS@
}
