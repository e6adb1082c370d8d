//! The exact invocations each macro emits, in order, seen through an inner
//! macro that records the text of its arguments.

use all_tuples::{
    all_tuples, all_tuples_enumerated, all_tuples_enumerated_with_size, all_tuples_named,
    all_tuples_with_size,
};
use std::cell::RefCell;

thread_local!(static SEEN: RefCell<Vec<&'static str>> = const { RefCell::new(Vec::new()) });

macro_rules! record {
    ($($t:tt)*) => {
        SEEN.with(|seen| seen.borrow_mut().push(stringify!($($t)*)))
    };
}

// A keyword as the inner macro's name; it tags what it records.
macro_rules! r#loop {
    ($($t:tt)*) => {
        record!(r#loop $($t)*)
    };
}

// A number handed on as a `tt` reaches the macro as the literal itself.
macro_rules! up_to {
    ($end:tt) => {
        all_tuples!(record, 1, $end, T)
    };
}

/// The arguments of every invocation since the last call, without whitespace:
/// the compiler's pretty printer wraps long lines, and its spacing between
/// punctuation differs between compiler versions (`,,` or `, ,`).
fn take() -> Vec<String> {
    SEEN.with(|seen| seen.take()).into_iter().map(squeeze).collect()
}

fn squeeze(text: &str) -> String {
    text.split_whitespace().collect()
}

type Case = (&'static str, fn(), &'static [&'static str]);

fn check(cases: &[Case]) {
    for (name, run, expected) in cases {
        run();
        let expected: Vec<String> = expected.iter().copied().map(squeeze).collect();
        assert_eq!(take(), expected, "{}", name);
    }
}

#[test]
fn all_tuples_invocations() {
    check(&[
        (
            "two prefixes",
            || {
                all_tuples!(record, 1, 3, P, p);
            },
            &["(P0, p0)", "(P0, p0), (P1, p1)", "(P0, p0), (P1, p1), (P2, p2)"],
        ),
        (
            "one prefix from 0",
            || {
                all_tuples!(record, 0, 2, T);
            },
            &["", "T0", "T0, T1"],
        ),
        (
            "three prefixes",
            || {
                all_tuples!(record, 2, 2, A, b, C);
            },
            &["(A0, b0, C0), (A1, b1, C1)"],
        ),
        (
            "start = end",
            || {
                all_tuples!(record, 4, 4, T);
            },
            &["T0, T1, T2, T3"],
        ),
        (
            "only arity 0",
            || {
                all_tuples!(record, 0, 0, T);
            },
            &[""],
        ),
        (
            "no prefixes",
            || {
                all_tuples!(record, 3, 3,);
            },
            &[", ,"],
        ),
        (
            "indices of two digits",
            || {
                all_tuples!(record, 12, 12, P);
            },
            &["P0, P1, P2, P3, P4, P5, P6, P7, P8, P9, P10, P11"],
        ),
        (
            "raw and keyword prefixes",
            || {
                all_tuples!(record, 2, 2, r#type, fn);
            },
            &["(r#type0, fn0), (r#type1, fn1)"],
        ),
        (
            "non-ASCII prefixes, short and long",
            || {
                all_tuples!(record, 2, 2, é, Straße);
            },
            &["(é0, Straße0), (é1, Straße1)"],
        ),
        (
            "keyword as the macro name",
            || {
                all_tuples!(r#loop, 1, 2, T);
            },
            &["r#loop T0", "r#loop T0, T1"],
        ),
        (
            "trailing comma",
            || {
                all_tuples!(record, 1, 1, P, p,);
            },
            &["(P0, p0)"],
        ),
        (
            "leading zeros",
            || {
                all_tuples!(record, 01, 002, T);
            },
            &["T0", "T0, T1"],
        ),
        (
            "no comma ends the list",
            || {
                all_tuples!(record, 2, 2, P p);
            },
            &["P0, P1"],
        ),
        (
            "a literal ends the list",
            || {
                all_tuples!(record, 2, 2, P, 5);
            },
            &["P0, P1"],
        ),
        (
            "a `;` ends the list",
            || {
                all_tuples!(record, 2, 2, P; Q);
            },
            &["P0, P1"],
        ),
        (
            "end through a tt fragment",
            || {
                up_to!(2);
            },
            &["T0", "T0, T1"],
        ),
    ]);
}

#[test]
fn all_tuples_with_size_invocations() {
    check(&[
        (
            "from 0",
            || {
                all_tuples_with_size!(record, 0, 2, T);
            },
            &["0usize,", "1usize, T0", "2usize, T0, T1"],
        ),
        (
            "two prefixes",
            || {
                all_tuples_with_size!(record, 3, 3, P, p);
            },
            &["3usize, (P0, p0), (P1, p1), (P2, p2)"],
        ),
        (
            "no prefixes",
            || {
                all_tuples_with_size!(record, 2, 2,);
            },
            &["2usize, ,"],
        ),
        (
            "two digits",
            || {
                all_tuples_with_size!(record, 10, 10, T);
            },
            &["10usize, T0, T1, T2, T3, T4, T5, T6, T7, T8, T9"],
        ),
    ]);
}

#[test]
fn all_tuples_enumerated_invocations() {
    check(&[
        (
            "from 0",
            || {
                all_tuples_enumerated!(record, 0, 2, T);
            },
            &["", "(0, T0)", "(0, T0), (1, T1)"],
        ),
        (
            "two prefixes",
            || {
                all_tuples_enumerated!(record, 2, 2, P, p);
            },
            &["(0, P0, p0), (1, P1, p1)"],
        ),
        (
            "no prefixes",
            || {
                all_tuples_enumerated!(record, 2, 2,);
            },
            &["(0,), (1,)"],
        ),
        (
            "two digits",
            || {
                all_tuples_enumerated!(record, 11, 11, T);
            },
            &["(0, T0), (1, T1), (2, T2), (3, T3), (4, T4), (5, T5), (6, T6), (7, T7), \
               (8, T8), (9, T9), (10, T10)"],
        ),
    ]);
}

#[test]
fn all_tuples_enumerated_with_size_invocations() {
    check(&[
        (
            "from 0",
            || {
                all_tuples_enumerated_with_size!(record, 0, 2, T);
            },
            &["0usize,", "1usize, (0, T0)", "2usize, (0, T0), (1, T1)"],
        ),
        (
            "two prefixes",
            || {
                all_tuples_enumerated_with_size!(record, 1, 2, P, p);
            },
            &["1usize, (0, P0, p0)", "2usize, (0, P0, p0), (1, P1, p1)"],
        ),
        (
            "no prefixes",
            || {
                all_tuples_enumerated_with_size!(record, 2, 2,);
            },
            &["2usize, (0,), (1,)"],
        ),
        (
            "two digits",
            || {
                all_tuples_enumerated_with_size!(record, 11, 11, T);
            },
            &["11usize, (0, T0), (1, T1), (2, T2), (3, T3), (4, T4), (5, T5), (6, T6), (7, T7), \
               (8, T8), (9, T9), (10, T10)"],
        ),
    ]);
}

#[test]
fn all_tuples_named_invocations() {
    check(&[
        (
            "from 0",
            || {
                all_tuples_named!(record, 0, 2, Join, T);
            },
            &["Join0, 0usize,", "Join1, 1usize, (0, T0)", "Join2, 2usize, (0, T0), (1, T1)"],
        ),
        (
            "two prefixes",
            || {
                all_tuples_named!(record, 1, 2, Join, P, p);
            },
            &["Join1, 1usize, (0, P0, p0)", "Join2, 2usize, (0, P0, p0), (1, P1, p1)"],
        ),
        (
            "no prefixes",
            || {
                all_tuples_named!(record, 2, 2, Join,);
            },
            &["Join2, 2usize, (0,), (1,)"],
        ),
        (
            "no comma after the stem",
            || {
                all_tuples_named!(record, 1, 1, Join);
            },
            &["Join1, 1usize, (0,)"],
        ),
        (
            "no comma ends the list at the stem",
            || {
                all_tuples_named!(record, 1, 1, Join T);
            },
            &["Join1, 1usize, (0,)"],
        ),
        (
            "two digits",
            || {
                all_tuples_named!(record, 10, 10, Join, T);
            },
            &["Join10, 10usize, (0, T0), (1, T1), (2, T2), (3, T3), (4, T4), (5, T5), (6, T6), \
               (7, T7), (8, T8), (9, T9)"],
        ),
        (
            "keyword and raw stems",
            || {
                all_tuples_named!(record, 3, 3, fn, T);
                all_tuples_named!(record, 3, 3, r#type, T);
            },
            &[
                "fn3, 3usize, (0, T0), (1, T1), (2, T2)",
                "r#type3, 3usize, (0, T0), (1, T1), (2, T2)",
            ],
        ),
        (
            "non-ASCII stems, short and long",
            || {
                all_tuples_named!(record, 1, 1, é, T);
                all_tuples_named!(record, 1, 1, Straße, é);
            },
            &["é1, 1usize, (0, T0)", "Straße1, 1usize, (0, é0)"],
        ),
    ]);
}

#[test]
fn fake_variadic_invocations() {
    check(&[
        ("arity 1 added last", || { all_tuples!(#[doc(fake_variadic)] record, 2, 3, P, p); }, &[
            "#[cfg_attr(any(docsrs, docsrs_dep), doc(hidden))] (P0, p0), (P1, p1)",
            "#[cfg_attr(any(docsrs, docsrs_dep), doc(hidden))] (P0, p0), (P1, p1), (P2, p2)",
            "#[cfg(any(docsrs, docsrs_dep))] #[doc(fake_variadic)] \
             #[doc = \"This trait is implemented for tuples down to 2 up to 3 items long.\"] (P, p)",
        ]),
        ("arity 1 first, once", || { all_tuples!(#[doc(fake_variadic)] record, 1, 2, T); }, &[
            "#[cfg_attr(any(docsrs, docsrs_dep), doc(fake_variadic))] \
             #[cfg_attr(any(docsrs, docsrs_dep), doc = \
             \"This trait is implemented for tuples down to 1 up to 2 items long.\")] T",
            "#[cfg_attr(any(docsrs, docsrs_dep), doc(hidden))] T0, T1",
        ]),
        ("exactly one", || { all_tuples!(#[doc(fake_variadic)] record, 1, 1, T); }, &[
            "#[cfg_attr(any(docsrs, docsrs_dep), doc(fake_variadic))] \
             #[cfg_attr(any(docsrs, docsrs_dep), doc = \
             \"This trait is implemented for tuple exactly 1 item long.\")] T",
        ]),
        ("only arity 0", || { all_tuples!(#[doc(fake_variadic)] record, 0, 0, T); }, &[""]),
        ("start = end above 1", || { all_tuples!(#[doc(fake_variadic)] record, 3, 3, T); }, &[
            "#[cfg_attr(any(docsrs, docsrs_dep), doc(hidden))] T0, T1, T2",
            "#[cfg(any(docsrs, docsrs_dep))] #[doc(fake_variadic)] \
             #[doc = \"This trait is implemented for tuple exactly 3 items long.\"] T",
        ]),
        ("with size", || { all_tuples_with_size!(#[doc(fake_variadic)] record, 2, 2, T); }, &[
            "2usize, #[cfg_attr(any(docsrs, docsrs_dep), doc(hidden))] T0, T1",
            "1usize, #[cfg(any(docsrs, docsrs_dep))] #[doc(fake_variadic)] \
             #[doc = \"This trait is implemented for tuple exactly 2 items long.\"] T",
        ]),
        ("enumerated from 0", || { all_tuples_enumerated!(#[doc(fake_variadic)] record, 0, 2, T); }, &[
            "",
            "#[cfg_attr(any(docsrs, docsrs_dep), doc(fake_variadic))] \
             #[cfg_attr(any(docsrs, docsrs_dep), doc = \
             \"This trait is implemented for tuples up to 2 items long.\")] (0, T)",
            "#[cfg_attr(any(docsrs, docsrs_dep), doc(hidden))] (0, T0), (1, T1)",
        ]),
        ("enumerated with size, arity 1 added last", || {
            all_tuples_enumerated_with_size!(#[doc(fake_variadic)] record, 2, 2, P, p);
        }, &[
            "2usize, #[cfg_attr(any(docsrs, docsrs_dep), doc(hidden))] (0, P0, p0), (1, P1, p1)",
            "1usize, #[cfg(any(docsrs, docsrs_dep))] #[doc(fake_variadic)] \
             #[doc = \"This trait is implemented for tuple exactly 2 items long.\"] (0, P, p)",
        ]),
        ("enumerated without prefixes", || { all_tuples_enumerated!(#[doc(fake_variadic)] record, 16, 16,); }, &[
            "#[cfg_attr(any(docsrs, docsrs_dep), doc(hidden))] (0,), (1,), (2,), (3,), (4,), (5,), \
             (6,), (7,), (8,), (9,), (10,), (11,), (12,), (13,), (14,), (15,)",
            "#[cfg(any(docsrs, docsrs_dep))] #[doc(fake_variadic)] \
             #[doc = \"This trait is implemented for tuple exactly 16 items long.\"] (0,)",
        ]),
        ("named, arity 1 in range", || { all_tuples_named!(#[doc(fake_variadic)] record, 1, 2, Join, P, p); }, &[
            "Join1, 1usize, #[cfg_attr(any(docsrs, docsrs_dep), doc(fake_variadic))] \
             #[cfg_attr(any(docsrs, docsrs_dep), doc = \
             \"This trait is implemented for tuples down to 1 up to 2 items long.\")] (0, P, p)",
            "Join2, 2usize, #[cfg_attr(any(docsrs, docsrs_dep), doc(hidden))] (0, P0, p0), (1, P1, p1)",
        ]),
        ("named, arity 1 added last", || { all_tuples_named!(#[doc(fake_variadic)] record, 3, 3, r#type, T); }, &[
            "r#type3, 3usize, #[cfg_attr(any(docsrs, docsrs_dep), doc(hidden))] (0, T0), (1, T1), (2, T2)",
            "r#type1, 1usize, #[cfg(any(docsrs, docsrs_dep))] #[doc(fake_variadic)] \
             #[doc = \"This trait is implemented for tuple exactly 3 items long.\"] (0, T)",
        ]),
        ("named from 0", || { all_tuples_named!(#[doc(fake_variadic)] record, 0, 0, Join, T); }, &["Join0, 0usize,"]),
    ]);
}

/// The arguments as the compiler prints them: every generated punctuation is
/// Alone, so a `,` is followed by a space.
#[test]
fn punctuation_is_spaced_as_written() {
    all_tuples!(record, 2, 2, P, p);
    all_tuples_enumerated!(record, 1, 1, T);
    #[rustfmt::skip]
    all_tuples!(#[doc(fake_variadic)] record, 2, 2, T);
    let seen = SEEN.with(|seen| seen.take());
    assert_eq!(
        seen,
        [
            "(P0, p0), (P1, p1)",
            "(0, T0)",
            "#[cfg_attr(any(docsrs, docsrs_dep), doc(hidden))] T0, T1",
            "#[cfg(any(docsrs, docsrs_dep))] #[doc(fake_variadic)]\n\
             #[doc = \"This trait is implemented for tuple exactly 2 items long.\"] T",
        ]
    );
}
