// What users write without the crate: a recursive generator that carries the
// tuples done so far and invokes `$m` once per arity, shortest first.
macro_rules! gen_tuples {
    ($m:ident; [$($done:tt)*];) => {};
    ($m:ident; [$($done:tt)*]; $next:tt $(, $rest:tt)*) => {
        $m!($($done,)* $next);
        gen_tuples!($m; [$($done)* $next]; $($rest),*);
    };
}
