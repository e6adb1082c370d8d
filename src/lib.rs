//! Call a macro once per tuple arity, to implement traits for tuples of many lengths.
//!
//! Rust has no variadic generics, so a trait that should hold for tuples is
//! implemented once per tuple length. With this crate you write the impl once,
//! as a `macro_rules!` macro (the *inner macro*) that takes the element
//! identifiers of one tuple, and a single invocation calls it for every length:
//!
//! ```
//! use all_tuples::all_tuples;
//!
//! trait Count {
//!     fn count() -> usize;
//! }
//!
//! macro_rules! impl_count {
//!     ($($T:ident),*) => {
//!         impl<$($T),*> Count for ($($T,)*) {
//!             fn count() -> usize {
//!                 <[&str]>::len(&[$(stringify!($T)),*])
//!             }
//!         }
//!     };
//! }
//!
//! // impl_count!(); impl_count!(T0); impl_count!(T0, T1); … impl_count!(T0, …, T3);
//! all_tuples!(impl_count, 0, 4, T);
//!
//! assert_eq!(<(u8, char, bool)>::count(), 3);
//! assert_eq!(<()>::count(), 0);
//! ```
//!
//! # Which macro
//!
//! All five take the same input, `MACRO, START, END, PREFIX…` (the last one
//! takes a `STEM` before the prefixes), and differ in what each call of the
//! inner macro receives. With one prefix, `m, 1, 2, T` (`m, 1, 2, Join, T`
//! for the last):
//!
//! | macro | for a body that needs | it calls | the matcher that takes it |
//! |---|---|---|---|
//! | [`all_tuples!`] | the elements alone | `m!(T0);`<br>`m!(T0, T1);` | `$($T:ident),*` |
//! | [`all_tuples_with_size!`] | the length | `m!(1usize, T0);`<br>`m!(2usize, T0, T1);` | `$len:expr, $($T:ident),*` |
//! | [`all_tuples_enumerated!`] | field access | `m!((0, T0));`<br>`m!((0, T0), (1, T1));` | `$(($n:tt, $T:ident)),*` |
//! | [`all_tuples_enumerated_with_size!`] | both | `m!(1usize, (0, T0));`<br>`m!(2usize, (0, T0), (1, T1));` | `$len:expr, $(($n:tt, $T:ident)),*` |
//! | [`all_tuples_named!`] | an item named per arity, and both | `m!(Join1, 1usize, (0, T0));`<br>`m!(Join2, 2usize, (0, T0), (1, T1));` | `$Name:ident, $len:expr, $(($n:tt, $T:ident)),*` |
//!
//! The length is a `usize` literal (`2usize`), for a constant, an array size
//! or text in `concat!`; the index an unsuffixed one, for `self.$n`; the name
//! an identifier, for an item the call declares.
//!
//! With two prefixes, `m, 1, 2, P, p`, each element is a parenthesised tuple,
//! `(P0, p0)`, taken by `$(($P:ident, $p:ident)),*`; the macros with an index
//! put it first, `(0, P0, p0)`, taken by `$(($n:tt, $P:ident, $p:ident)),*`.
//! Arity 0 (`START` 0) gets no element: `m!();`, or `m!(0usize,);` with the
//! length, `m!(Join0, 0usize,);` with the name. A matcher that does not fit fails at the call: rustc's message for
//! each mistake, and the fix, are in [When your inner macro does not
//! match](#when-your-inner-macro-does-not-match).
//!
//! # What adopting costs
//!
//! - Rust 1.63 or later (checked with 1.63, the current stable and nightly).
//!   A crate that declares an older `rust-version` (one adopter had 1.51)
//!   cannot build below 1.63 any more, and cargo does not tell it so: raise
//!   it to `rust-version = "1.63"` or later in its `Cargo.toml`.
//! - A C++17 compiler (g++, clang++ or MSVC) in every build of every crate
//!   that depends on this one, directly or not: the build script compiles the
//!   macros' C++ core on the building machine ([Building](#building)). A
//!   machine without one cannot build the dependent crate at all.
//! - The clean build: about 0.6 s at one job and 0.5 s at cargo's default on
//!   the project's machine, 0.6 of what a proc macro whose build script
//!   compiles one empty C++ file through today's `cc` takes. A published crate with no dependencies of
//!   its own went from 0.66 s to 1.67 s at one job when its tuple impls
//!   became one call. No `cc` is built but on MSVC hosts.
//! - The expansion itself costs the compiler about what the same impls
//!   written by hand do.
//!
//! The figures, the machine they come from and the commands that measure
//! them: [bench/README.md](https://github.com/all-tuples/all-tuples/blob/main/bench/README.md)
//! in the repository.
//!
//! # What it cannot do
//!
//! `macro_rules!` cannot paste `PartialState` and `3` into `PartialState3`,
//! so an item named per arity takes [`all_tuples_named!`], which hands each
//! call one name: the stem followed by the arity ([an
//! example](#an-item-named-per-arity)). Beyond that one name, no identifier
//! is formed from the arity:
//!
//! - A name with the arity elsewhere than at its end (`Tuple3Ext`), or with
//!   a number other than the arity, is not formed. Name the items with the
//!   arity last, or keep those items hand-written and call a macro here for
//!   the impls.
//! - A call does not hand over the name of another arity: the item for 3
//!   cannot name `Join2`. Name it by the one it is given, or write the
//!   impls that join two arities by hand.
//! - Two names per arity (`Join3` and `JoinState3`) take two calls, one per
//!   stem, each with its inner macro.
//!
//! # Grammar
//!
//! Every macro takes, in this order:
//!
//! ```text
//! invocation := fake_variadic? MACRO "," START "," END "," prefixes
//! named      := fake_variadic? MACRO "," START "," END "," STEM ( "," prefixes )?
//! fake_variadic := "#" "[" "doc" "(" "fake_variadic" ")" "]"
//! prefixes   := ( PREFIX ( "," PREFIX )* ","? )?
//! ```
//!
//! `named` is the input of [`all_tuples_named!`]; the other four take
//! `invocation`.
//!
//! - `MACRO`: the name of the inner macro, a single identifier (keywords and
//!   raw identifiers such as `r#loop` included; not a path: `use` the macro
//!   and pass its name). It is called as
//!   `MACRO!(…);` where the invocation stands, so it must be in scope there.
//! - `START`, `END`: the first and the last arity, both included. Each is a
//!   plain decimal integer literal: digits only (leading zeros are fine), no
//!   suffix, sign, underscore or radix prefix. `0 <= START <= END <= usize::MAX`.
//!   Arity 0 is the unit type `()`.
//! - `PREFIX`: zero or more identifiers. Element `i` of a tuple gets one
//!   identifier per prefix, the prefix followed by `i` in decimal (`T` gives
//!   `T0`, `T1`, … `T10`; `r#type` gives `r#type0`, and a keyword is a prefix
//!   too: `ref` gives `ref0`). With one prefix each element
//!   is that identifier alone, with two or more it is a parenthesised tuple
//!   `(P0, p0)`, and with none it is empty; [`all_tuples_enumerated!`] and
//!   [`all_tuples_enumerated_with_size!`] always make a parenthesised tuple,
//!   with the index first. A trailing comma is allowed.
//! - `STEM`: one identifier, required, read as a prefix is: each call's name
//!   is the stem followed by the arity in decimal (`Join` gives `Join0`,
//!   `Join1`, … `Join12`; `r#type` gives `r#type3`, `fn` gives `fn3`).
//!
//! Two rules that callers may rely on, and that stay as they are:
//!
//! - The prefix list ends at the first token that does not continue it, and
//!   nothing after that token is read, not even checked: `m, 1, 2, P p` has
//!   the one prefix `P`, and `m, 1, 2, P; junk` is accepted too. The stem
//!   is the list's first identifier, so `m, 1, 2, Join T` has the stem `Join`
//!   and no prefix. Write the list plainly.
//! - A number handed over by your own `macro_rules!` macro must come as a
//!   `$n:tt`: rustc passes `$n:literal` and `$n:expr` fragments wrapped in an
//!   invisible group, which is not an integer literal, and the call fails with
//!   "expected integer literal".
//!
//! With no prefix at all (`m, 0, 2,`: the comma after `END` stays) every
//! element is empty: `all_tuples!` calls `m!(); m!(); m!(,);`,
//! [`all_tuples_with_size!`] `m!(0usize,); m!(1usize,); m!(2usize, ,);`,
//! [`all_tuples_enumerated!`] `m!(); m!((0,)); m!((0,), (1,));`,
//! [`all_tuples_enumerated_with_size!`] `m!(0usize,); m!(1usize, (0,));
//! m!(2usize, (0,), (1,));` and [`all_tuples_named!`] (`m, 0, 2, Join`, the
//! stem alone) `m!(Join0, 0usize,); m!(Join1, 1usize, (0,)); m!(Join2,
//! 2usize, (0,), (1,));`.
//!
//! # Where a call may stand
//!
//! The expansion is a run of `MACRO!(…);` statements, so a call stands where
//! items or statements may: at module level, or as a statement in a function
//! body. In expression position (`let x = all_tuples!(m, 0, 2, T);`)
//! rustc 1.95 gives two errors: `` macro expansion ignores `;` and any tokens
//! following ``, with the note "the usage of `all_tuples!` is likely invalid
//! in expression context", and, for an inner macro that expands to nothing,
//! "macro expansion ends with an incomplete expression: expected expression".
//!
//! ```
//! use all_tuples::{
//!     all_tuples, all_tuples_enumerated, all_tuples_enumerated_with_size, all_tuples_named,
//!     all_tuples_with_size,
//! };
//!
//! // Statement position: each call pushes the tokens it received, one space
//! // apart.
//! let mut seen = Vec::new();
//! macro_rules! record {
//!     ($($tokens:tt)*) => {
//!         seen.push(<[&str]>::join(&[$(stringify!($tokens)),*], " "));
//!     };
//! }
//! all_tuples!(record, 0, 2,);
//! all_tuples_with_size!(record, 0, 2,);
//! all_tuples_enumerated!(record, 0, 2,);
//! all_tuples_enumerated_with_size!(record, 0, 2,);
//! all_tuples_named!(record, 0, 2, Join);
//! assert_eq!(seen[..3], ["", "", ","]);
//! assert_eq!(seen[3..6], ["0usize ,", "1usize ,", "2usize , ,"]);
//! assert_eq!(seen[6..9], ["", "(0,)", "(0,) , (1,)"]);
//! assert_eq!(seen[9..12], ["0usize ,", "1usize , (0,)", "2usize , (0,) , (1,)"]);
//! assert_eq!(seen[12..], ["Join0 , 0usize ,", "Join1 , 1usize , (0,)", "Join2 , 2usize , (0,) , (1,)"]);
//! ```
//!
//! # Errors
//!
//! A malformed invocation expands to exactly one `compile_error!`, placed at
//! the offending token (at the whole invocation when the input ends too early).
//! The messages are fixed, and callers may match on them; below, their own
//! backticks show as code:
//!
//! | message | cause |
//! |---|---|
//! | expected identifier | the inner macro's name is missing or is not an identifier; also a leading attribute that is not exactly the fake-variadic one, reported at its `#`; for [`all_tuples_named!`], the `STEM` is missing (`m, 1, 3,`) or is not an identifier (`"Join"`), reported at the token found there, before the checks of `START` and `END` |
//! | expected `,` | a comma is missing after the name, `START` or `END` (`m, 1, 2` lacks the one after `END`); or the name is a path, `crate::m`, reported at its `::`: pass the bare name of a macro in scope at the call (`use` one defined elsewhere) |
//! | expected integer literal | `START` or `END` is not a literal: `-1`, a name, a `$n:expr` fragment |
//! | Parser failed: expected integer literal, because invalid digit found in string, found Literal { … } at LineColumn { line: L, column: C } | a literal that is not plain decimal digits: `1usize`, `1_000`, `0x10`, `1.0`, `"3"` |
//! | Parser failed: expected integer literal, because number too large to fit in target type, found … | a literal above 2¹²⁸ − 1 |
//! | `start` should be in the range of 0..usize::MAX | `START` is above `usize::MAX` |
//! | `end` should be in the range of 0..usize::MAX | `END` is above `usize::MAX` |
//! | `start` should <= `end` | `END` is less than `START` (reported at `END`) |
//! | `end` is too large: the expansion would hold more than 16777216 tokens | the size limit below (reported at `END`) |
//! | `end` is too large: the expansion would hold more than 134217728 bytes of identifiers | the size limit on formed identifiers below (reported at `END`) |
//!
//! The "Parser failed" messages show the literal's debug form, `Literal { kind:
//! Integer, symbol: "1", suffix: Some("usize"), span: … }` for `1usize`, and
//! the line and 0-based column of the token. Checks run in this order and only
//! the first failure is reported. The line and column need Rust 1.88 or later;
//! older compilers show line 0, column 0 there (the error still points at the
//! token). Errors inside the expansion, such as an inner macro that has no
//! rule for some arity, are reported by rustc as usual: see the next section.
//!
//! # When your inner macro does not match
//!
//! What rustc 1.95 says first, and the fix:
//!
//! | the mistake | rustc says | the fix |
//! |---|---|---|
//! | a matcher for one prefix, `$($T:ident),*`, fed two (`T, t`) | no rules expected `(` | match `$(($T:ident, $t:ident)),*`, or pass one prefix |
//! | `$(…),+` with `START` 0 | unexpected end of macro invocation | `$(…),*`, or `START` 1 |
//! | [`all_tuples_with_size!`] or [`all_tuples_enumerated_with_size!`] with a matcher that lacks `$N:expr,` | no rules expected `0usize`, once per arity: 17 errors for `0, 16` | begin the matcher with `$N:expr,` |
//! | a matcher without `$(#[$meta:meta])*`, for a fake-variadic call | no rules expected `#` | `$(#[$meta:meta])*` before the elements, `$(#[$meta])*` before the impl |
//! | a number forwarded as `$n:literal` | expected integer literal, at the `$n` | forward it as `$n:tt` |
//! | a matcher that expects a comma after every element, `$($T:ident,)*` | unexpected end of macro invocation, at the end of the call, with the note "while trying to match `,`" | `$($T:ident),*`: the elements come comma-separated, with no comma after the last |
//! | an enumerated element matched as `($T:ident, $i:tt)` | no rules expected `0`, spanning the whole call | the index first: `($i:tt, $T:ident)` |
//! | a `$len:literal :` separator kept from a hand-written list, `($len:literal : $($T:ident),*)` | no rules expected `,`, spanning the whole call, with the note "while trying to match `:`" | `$len:expr,`: the arity comes with a comma after it |
//! | an element matched without its comma, `$(($field:tt $ftype:ident)),*` | no rules expected `,`, spanning the whole call, with the note "while trying to match meta-variable `$ftype:ident`" | `$(($field:tt, $ftype:ident)),*` |
//! | the hand-written list's outer matcher kept, `($($len:tt => ($($n:tt $T:ident)+))+)` | no rules expected `,`, spanning the whole call, with the note "while trying to match `=>`" | the matcher of one arity, `($len:expr, $(($n:tt, $T:ident)),*)`, and no `$( … )+` around the impl ([below](#replacing-a-hand-written-list)) |
//! | `$( … ),+` in the body, `impl<$($T),+>`, with `START` 0 and a matcher that takes `*` | this must repeat at least once, at the repetition in the inner macro's body; the call is not named | `$( … ),*` in the body too |
//! | the arity passed where `isize` is expected, `f($len)` for `fn f(n: isize)` | `error[E0308]: mismatched types`, spanning the whole call, labelled "expected `isize`, found `usize`", with `f` in the body labelled "arguments to this function are incorrect"; one error per arity | `$len as isize`. rustc's help, "change the type of the numeric literal from `usize` to `isize`", proposes `all_tuples_enumerated_with_size!(…)isize;`, which cannot be applied: the literal is made by the macro, not written in the call |
//! | the last element matched after a repetition, `($($xs:ident,)* $last:ident)` | local ambiguity when calling macro `impl_last`: multiple parsing options: built-in NTs ident ('xs') or ident ('last'). | see [a special first or last element](#a-special-first-or-last-element) |
//! | a matcher for the `_with_size` macros, `$len:expr, $(($i:tt, $T:ident)),*`, fed by [`all_tuples_enumerated!`] | from `START` 1: unexpected end of macro invocation, at the end of the call, with the note "while trying to match `,`". From 2: no error at the match, since `$len` takes the first element, `(0, T0)`; where the body uses `$len`, ``error[E0425]: cannot find value `T0` in this scope``, spanning the whole call, then one per arity such as ``error[E0609]: no field `1` on type `&(T1,)` ``, at `self.$i` | call [`all_tuples_enumerated_with_size!`], which gives the arity first, or drop `$len:expr,` |
//! | a matcher that forgets the name, `$len:expr, $(($i:tt, $T:ident)),*` (that of [`all_tuples_enumerated_with_size!`]), fed by [`all_tuples_named!`] | no rules expected `1usize`, spanning the whole call, with the note "while trying to match sequence start": `$len` takes the name, `Tuple1`, and the arity is left over; one error per arity | begin the matcher with the name: `$Name:ident, $len:expr, $(($i:tt, $T:ident)),*` |
//! | a special first element under an enumerated macro, `($A:ident $(, ($i:tt, $T:ident))*)` | no rules expected `(`, spanning the whole call, with the note "while trying to match meta-variable `$A:ident`" | the first element is a tuple too: `(($_0:tt, $A:ident) $(, ($i:tt, $T:ident))*)` ([an example](#a-special-first-or-last-element)) |
//! | a hand-written list's `0: A` elements, `$($fld:tt : $typ:ident),*`, fed by an enumerated macro | unexpected end of macro invocation, at the end of the call, where nothing is missing, then no rules expected `,`, spanning the whole call, both with the note "while trying to match `:`" | `$(($fld:tt, $typ:ident)),*`: each element is `(0, T0)` |
//! | a parameter that only the elements use, `f` in `fn for_each<F: Fn(&dyn Debug)>(&self, f: F)`, from `START` 0 | ``warning: unused variable: `f` ``, at the parameter: the impl for `()` has no element | `let _ = &f;` in the body, which uses it at every arity ([an example](#arity-0-and-1)), or start at 1 and write the impl for `()` apart |
//! | a fake-variadic call in a crate that does not declare the cfg `docsrs_dep` | ``warning: unexpected `cfg` condition name: `docsrs_dep` ``, at the call, with rustc's help "try updating your dependency with `cargo update -p all_tuples`", which does not help: no version of this crate is without the cfg | declare the cfg in your crate ([step 2 below](#fake-variadic-documentation)) |
//! | a keyword prefix, `ref`, with `#[doc(fake_variadic)]`, the inner macro binding `let ($($t,)*) = self;` | expected identifier, found `,`, at the `,` after `$t`: the 1-tuple gets the bare prefix, and `ref` cannot name a binding | the raw prefix `r#ref`, which gives `r#ref` and `r#ref0`, `r#ref1`, … |
//!
//! The separator mistakes, the `+` in the body, the ambiguity, the bare first
//! element and the keyword prefix each give one error, however many arities the
//! call has; the
//! mismatched type gives one per arity, all alike (12 for `1, 12`). The
//! ambiguity's message names your inner macro and its meta-variables.
//!
//! # Size limit
//!
//! One invocation may expand to at most 16 777 216 (2²⁴) token trees, counting a
//! delimited group as one tree plus its content. The size is computed from the
//! arguments before anything is expanded, so a runaway `END` costs nothing but
//! the error. From `START` 0 the largest `END` accepted is:
//!
//! | macro | one prefix (`T`) | two prefixes (`P, p`) |
//! |---|---:|---:|
//! | [`all_tuples!`] | 4 092 | 2 588 |
//! | [`all_tuples_with_size!`] | 4 091 | 2 587 |
//! | [`all_tuples_enumerated!`] | 2 588 | 2 187 |
//! | [`all_tuples_enumerated_with_size!`] | 2 587 | 2 187 |
//! | [`all_tuples_named!`] | 2 587 | 2 186 |
//!
//! and 4 to 13 less with `#[doc(fake_variadic)]`. A single arity
//! (`START` = `END`) may go much higher, into the millions.
//!
//! The identifiers that the expansion forms (`P0`, `p1`, …) may also hold at
//! most 134 217 728 (2²⁷) bytes: each prefix's length plus the digits of the
//! index, for every prefix and every index below `END`. This bounds the
//! compiler's memory where the prefixes are long. It is what stops a single
//! arity (`START` = `END`) with a long prefix: one prefix of 10 000 characters
//! allows `END` up to 13 416, one of 1 000 up to 133 527. From `START` 0 the
//! token limit comes first, at the `END`s above, for prefixes of up to 32 000
//! characters. The names of [`all_tuples_named!`] count too, the stem's length
//! plus the arity's digits once per arity, so a long stem stops only a long
//! range: from `START` 0 with one prefix, a stem of 100 000 characters allows
//! `END` up to 1 341.
//!
//! # Fake-variadic documentation
//!
//! With `#[doc(fake_variadic)]` in front of the inner macro's name, rustdoc
//! shows a single impl for `(T₁, T₂, …, Tₙ)` with a sentence such as "This
//! trait is implemented for tuples down to 1 up to 12 items long." in place of
//! one impl per arity. The attributes take effect only in builds with the cfg
//! `docsrs` or `docsrs_dep`; ordinary builds are unchanged. Each call of the
//! inner macro but the one for arity 0 then starts with attributes (after the
//! arity and its comma for [`all_tuples_with_size!`] and
//! [`all_tuples_enumerated_with_size!`]), so the inner macro must accept them
//! and put them on its impl. For `#[doc(fake_variadic)] m, 1, 3, T`
//! the expansion is (laid out here to fit the page):
//!
//! ```text
//! m!(
//!     #[cfg_attr(any(docsrs, docsrs_dep), doc(fake_variadic))]
//!     #[cfg_attr(
//!         any(docsrs, docsrs_dep),
//!         doc = "This trait is implemented for tuples down to 1 up to 3 items long."
//!     )]
//!     T
//! );
//! m!(#[cfg_attr(any(docsrs, docsrs_dep), doc(hidden))] T0, T1);
//! m!(#[cfg_attr(any(docsrs, docsrs_dep), doc(hidden))] T0, T1, T2);
//! ```
//!
//! The 1-tuple gets the bare prefixes (`T`, or `(P, p)` with two prefixes,
//! `(0, T)` enumerated), so its impl reads `impl<T> … for (T,)`, which rustdoc
//! renders as `(T₁, T₂, …, Tₙ)`. Arity 0 gets no attribute and keeps its own
//! impl of `()`. When `START` is 2 or more, one more call for the 1-tuple comes
//! after `END`, gated by `#[cfg(any(docsrs, docsrs_dep))]`: that impl exists
//! only in documentation builds. Do not implement the trait for 1-tuples by
//! hand then: in documentation builds the two impls conflict (E0119).
//!
//! What the crate that invokes the macro needs:
//!
//! 1. At the top of its `lib.rs`, because `doc(fake_variadic)` is a rustdoc
//!    internal that rustc rejects without the feature:
//!    ```rust
//!    #![cfg_attr(any(docsrs, docsrs_dep), feature(rustdoc_internals))]
//!    #![cfg_attr(any(docsrs, docsrs_dep), allow(internal_features))]
//!    ```
//! 2. A declaration of the cfg `docsrs_dep`. Rust 1.80 and later check cfg
//!    names, and without it every expansion warns (rustc 1.95, at the call,
//!    adding that "this warning originates in the macro `all_tuples`"):
//!    ```text
//!    warning: unexpected `cfg` condition name: `docsrs_dep`
//!    ```
//!    Its help line, "try updating your dependency with `cargo update -p
//!    all_tuples`", does not help: every version of this crate emits the cfg.
//!    Earlier compilers do not check cfgs. Declare it in one of two ways:
//!    - From cargo 1.74 on, in the `Cargo.toml`; earlier cargo warns
//!      `unused manifest key: lints` (seen with cargo 1.65):
//!      ```toml
//!      [lints.rust]
//!      unexpected_cfgs = { level = "warn", check-cfg = ['cfg(docsrs_dep)'] }
//!      ```
//!    - With any version, from a build script that prints the declaration
//!      only to compilers that check cfgs: cargo 1.65 warns about the line
//!      itself (`cargo:rustc-check-cfg requires -Zcheck-cfg=output flag`).
//!      Use this form while the crate supports Rust older than 1.74:
//!      ```
//!      // build.rs
//!      use std::process::Command;
//!
//!      fn main() {
//!          println!("cargo:rerun-if-changed=build.rs");
//!          let rustc = std::env::var_os("RUSTC").unwrap_or_else(|| "rustc".into());
//!          let version = Command::new(rustc).arg("--version").output().ok();
//!          let version = version.and_then(|out| String::from_utf8(out.stdout).ok());
//!          // "rustc 1.95.0 (…)": the minor version.
//!          let minor = version.as_deref().and_then(|v| v.split('.').nth(1)?.parse().ok());
//!          if minor.map_or(false, |minor: u32| minor >= 80) {
//!              println!("cargo:rustc-check-cfg=cfg(docsrs_dep)");
//!          }
//!      }
//!      ```
//! 3. Nothing for docs.rs, which passes `--cfg docsrs` to every build by
//!    itself (since 2024). Where another host or tool builds the docs, tell
//!    it in the `Cargo.toml` (this crate does):
//!    ```toml
//!    [package.metadata.docs.rs]
//!    rustdoc-args = ["--cfg", "docsrs"]
//!    ```
//! 4. Optionally, two more crate attributes: when `START` is 2 or more,
//!    rustdoc marks the docs-only 1-tuple impl "Available on docsrs or
//!    docsrs_dep only", which reads as if the trait were not implemented in
//!    ordinary builds. These hide the badge (checked with nightly 2026-05):
//!    ```rust
//!    #![cfg_attr(docsrs, feature(doc_cfg))]
//!    #![cfg_attr(docsrs, doc(auto_cfg(hide(docsrs, docsrs_dep))))]
//!    ```
//! 5. To see the result locally, build the docs the same way (the features
//!    need a nightly compiler):
//!    ```text
//!    cargo +nightly rustdoc --lib -- --cfg docsrs
//!    ```
//!    A missing attribute of step 1 breaks this build alone: ordinary builds
//!    never see the cfg, so the first to fail would be docs.rs, after
//!    publishing. Run this build in your CI.
//!
//!    `docsrs_dep` is the cfg for compiling the crate as a dependency of a
//!    crate whose docs are built, with `RUSTFLAGS="--cfg docsrs_dep"`, so that
//!    impls it re-exports render the same way.
//!
//! rustfmt lays a call that starts with the attribute out one argument per
//! line; `#[rustfmt::skip]` on the call keeps it on one.
//!
//! An inner macro written for it, here built without the cfgs, so every impl
//! is an ordinary one:
//!
//! ```
//! # #![cfg_attr(any(docsrs, docsrs_dep), feature(rustdoc_internals))]
//! # #![cfg_attr(any(docsrs, docsrs_dep), allow(internal_features))]
//! use all_tuples::all_tuples;
//! use std::fmt::Debug;
//!
//! /// Renders every element of a tuple.
//! pub trait Describe {
//!     fn describe(&self) -> Vec<String>;
//! }
//!
//! macro_rules! impl_describe {
//!     ($(#[$meta:meta])* $(($T:ident, $t:ident)),*) => {
//!         $(#[$meta])*
//!         impl<$($T: Debug),*> Describe for ($($T,)*) {
//!             fn describe(&self) -> Vec<String> {
//!                 let ($($t,)*) = self;
//!                 vec![$(format!("{:?}", $t)),*]
//!             }
//!         }
//!     };
//! }
//!
//! all_tuples!(#[doc(fake_variadic)] impl_describe, 1, 12, T, t);
//!
//! assert_eq!((7,).describe(), ["7"]);
//! assert_eq!((1, 'x', "y").describe(), ["1", "'x'", "\"y\""]);
//! ```
//!
//! # Building
//!
//! The macros' logic is a C++17 core compiled by the crate's build script, so
//! building needs a C++17 compiler (g++, clang++ or MSVC). The script reads
//! `CXX`, `CXXFLAGS` and their other names as `cc` 1.4.2 reads them, and so
//! compiles with the compiler and the words of every `cc`-built crate beside
//! it, but for [a few differences, each with its
//! reason](https://github.com/all-tuples/all-tuples/blob/main/CONTRIBUTING.md#differences-from-cc);
//! it builds `cc` only on MSVC hosts, where it finds cl. The
//! [README](https://github.com/all-tuples/all-tuples/blob/main/README.md#requirements)
//! lists what it reads. Flags that a library loaded into rustc cannot take (LTO,
//! sanitizers, another calling convention or data layout, …) are left out of
//! the core's compile and named in `cargo build -vv`. The core uses the C
//! library alone: no C++ standard library is linked, so the compiler runs that
//! load the macros load nothing more. The minimum supported Rust version is
//! 1.63.
//!
//! # Replacing a hand-written list
//!
//! A list of tuple impls written by hand typically has an inner macro whose
//! matcher takes every arity at once, and one line per arity:
//!
//! ```
//! /// Writes a value as text.
//! trait Encode {
//!     /// What a reader expects in place of the value.
//!     const EXPECTING: &'static str;
//!     fn encode(&self, out: &mut String);
//! }
//!
//! impl Encode for u8 {
//!     const EXPECTING: &'static str = "a byte";
//!     fn encode(&self, out: &mut String) {
//!         out.push_str(&self.to_string());
//!     }
//! }
//!
//! macro_rules! tuple_impls {
//!     ($($len:tt => ($($n:tt $T:ident)+))+) => {
//!         $(
//!             impl<$($T: Encode),+> Encode for ($($T,)+) {
//!                 const EXPECTING: &'static str = concat!("a tuple of size ", $len);
//!                 fn encode(&self, out: &mut String) {
//!                     out.push('(');
//!                     $(
//!                         self.$n.encode(out);
//!                         out.push(',');
//!                     )+
//!                     out.push(')');
//!                 }
//!             }
//!         )+
//!     };
//! }
//!
//! tuple_impls! {
//!     1 => (0 T0)
//!     2 => (0 T0 1 T1)
//!     3 => (0 T0 1 T1 2 T2)
//! }
//!
//! let mut out = String::new();
//! (1u8, 2u8).encode(&mut out);
//! assert_eq!(out, "(1,2,)");
//! assert_eq!(<(u8, u8, u8)>::EXPECTING, "a tuple of size 3");
//! ```
//!
//! The same impls from one call, here from arity 0 to 16; the body is the
//! same, the matcher changes:
//!
//! ```
//! # trait Encode {
//! #     const EXPECTING: &'static str;
//! #     fn encode(&self, out: &mut String);
//! # }
//! # impl Encode for u8 {
//! #     const EXPECTING: &'static str = "a byte";
//! #     fn encode(&self, out: &mut String) {
//! #         out.push_str(&self.to_string());
//! #     }
//! # }
//! use all_tuples::all_tuples_enumerated_with_size;
//!
//! macro_rules! tuple_impl {
//!     ($len:expr, $(($n:tt, $T:ident)),*) => {
//!         impl<$($T: Encode),*> Encode for ($($T,)*) {
//!             const EXPECTING: &'static str = concat!("a tuple of size ", $len);
//!             fn encode(&self, out: &mut String) {
//!                 out.push('(');
//!                 $(
//!                     self.$n.encode(out);
//!                     out.push(',');
//!                 )*
//!                 out.push(')');
//!             }
//!         }
//!     };
//! }
//!
//! all_tuples_enumerated_with_size!(tuple_impl, 0, 16, T);
//!
//! let mut out = String::new();
//! (1u8, 2u8).encode(&mut out);
//! assert_eq!(out, "(1,2,)");
//! assert_eq!(<(u8, u8, u8)>::EXPECTING, "a tuple of size 3");
//! assert_eq!(<()>::EXPECTING, "a tuple of size 0");
//! ```
//!
//! What changes in the matcher:
//!
//! - The outer `$( … )+` goes, with the `$( … )+` around the impl: each call
//!   is one arity.
//! - The arity, where each line gave it, comes first, as `$len:expr,` (only
//!   from the two `_with_size` macros).
//! - The elements come comma-separated, with no comma after the last:
//!   `$( … ),*`, not `$( … )+` or `$( … ,)*`.
//! - With an index, each element is a parenthesised tuple with the index
//!   first: `$(($n:tt, $T:ident)),*`.
//! - With several prefixes, each element is a parenthesised tuple too, as
//!   [Which macro](#which-macro) shows.
//! - `*` where the list had `+`, in the matcher and the body, once `START` is 0.
//! - The arity is a `usize` literal (`3usize`): where the list passed its
//!   number to an `isize` parameter, write `$len as isize`.
//!
//! What rustc says for each of these left as it was, and for the other
//! mistakes a migration meets: [When your inner macro does not
//! match](#when-your-inner-macro-does-not-match).
//!
//! ## Arity 0 and 1
//!
//! A hand-written list often starts at 1, or leaves the unit impl and the
//! 1-tuple to be written apart. From one call, the body must form `()` for
//! arity 0 and `(T0,)` for arity 1 itself. Write every tuple, as a type, a
//! pattern or a value, with a comma after each element: `($($T,)*)`. The
//! forms `($($T),*)` and `($($T),* ,)` fail there: the first gives `(T0)` at
//! arity 1, which is `T0` itself, and the second gives `( , )` at arity 0,
//! which does not parse.
//!
//! ```
//! use all_tuples::all_tuples_enumerated;
//!
//! trait Duplicate {
//!     fn duplicate(&self) -> Self;
//! }
//!
//! macro_rules! impl_duplicate {
//!     ($(($n:tt, $T:ident)),*) => {
//!         impl<$($T: Clone),*> Duplicate for ($($T,)*) {
//!             fn duplicate(&self) -> Self {
//!                 ($(self.$n.clone(),)*)
//!             }
//!         }
//!     };
//! }
//!
//! all_tuples_enumerated!(impl_duplicate, 0, 12, T);
//!
//! assert_eq!(().duplicate(), ());
//! assert_eq!((7,).duplicate(), (7,));
//! assert_eq!((7, 'x').duplicate(), (7, 'x'));
//! ```
//!
//! With `($($T),*)` in the impl's head, the impl for arity 1 is one for every
//! type, which conflicts with the others:
//!
//! ```compile_fail,E0119
//! use all_tuples::all_tuples;
//!
//! trait Duplicate {
//!     fn duplicate(&self) -> Self;
//! }
//!
//! macro_rules! impl_duplicate {
//!     ($($T:ident),*) => {
//!         // Arity 1: `impl<T0: Clone> Duplicate for (T0)`, for any `T0`.
//!         impl<$($T: Clone),*> Duplicate for ($($T),*) {
//!             fn duplicate(&self) -> Self {
//!                 self.clone()
//!             }
//!         }
//!     };
//! }
//!
//! all_tuples!(impl_duplicate, 0, 2, T);
//! ```
//!
//! Fold `()` and `(T0,)` into the call only when the impl the body forms for
//! them is really the one they had. Where the unit type means something of its
//! own, such as a null value in place of an empty list, or a size hint of its
//! own, keep its impl written apart and start the call at 1; the same for the
//! 1-tuple, starting at 2. A call from 0 beside a hand-written impl for `()`
//! conflicts with it (E0119). Run your crate's tests of `()` and of a 1-tuple
//! before and after.
//!
//! ```
//! use all_tuples::all_tuples;
//!
//! #[derive(Debug, PartialEq)]
//! enum Value {
//!     Null,
//!     Int(i64),
//!     List(Vec<Value>),
//! }
//!
//! trait ToValue {
//!     fn to_value(&self) -> Value;
//! }
//!
//! impl ToValue for i64 {
//!     fn to_value(&self) -> Value {
//!         Value::Int(*self)
//!     }
//! }
//!
//! // Not the empty list that the body would form.
//! impl ToValue for () {
//!     fn to_value(&self) -> Value {
//!         Value::Null
//!     }
//! }
//!
//! macro_rules! impl_to_value {
//!     ($(($T:ident, $t:ident)),*) => {
//!         impl<$($T: ToValue),*> ToValue for ($($T,)*) {
//!             fn to_value(&self) -> Value {
//!                 let ($($t,)*) = self;
//!                 Value::List(vec![$($t.to_value()),*])
//!             }
//!         }
//!     };
//! }
//!
//! all_tuples!(impl_to_value, 1, 12, T, t);
//!
//! assert_eq!(().to_value(), Value::Null);
//! assert_eq!((7,).to_value(), Value::List(vec![Value::Int(7)]));
//! ```
//!
//! At arity 0 the repetitions vanish, and with them every use of a parameter
//! that only the elements use: a closure `f` applied to each element gives
//! ``warning: unused variable: `f` `` in the impl for `()`, with rustc 1.95's
//! help "`f` is captured in macro and introduced a unused variable". Use it
//! once outside the repetitions:
//!
//! ```
//! # #![deny(unused_variables, unused_mut)]
//! use all_tuples::all_tuples_enumerated;
//! use std::fmt::Debug;
//!
//! trait ForEach {
//!     fn for_each<F: FnMut(&dyn Debug)>(&self, f: F);
//! }
//!
//! macro_rules! impl_for_each {
//!     ($(($i:tt, $T:ident)),*) => {
//!         impl<$($T: Debug),*> ForEach for ($($T,)*) {
//!             fn for_each<F: FnMut(&dyn Debug)>(&self, mut f: F) {
//!                 // The impl for `()` uses `f` nowhere else.
//!                 let _ = &mut f;
//!                 $(f(&self.$i);)*
//!             }
//!         }
//!     };
//! }
//!
//! all_tuples_enumerated!(impl_for_each, 0, 12, T);
//!
//! let mut seen = Vec::new();
//! (1, 'x').for_each(|value| seen.push(format!("{:?}", value)));
//! assert_eq!(seen, ["1", "'x'"]);
//! ().for_each(|_| unreachable!());
//! ```
//!
//! ## A special first or last element
//!
//! A first element treated apart is matched before the rest:
//! `$first:ident $(, $rest:ident)*`. The call then starts at 1, since arity 0
//! has no first element:
//!
//! ```
//! use all_tuples::all_tuples;
//!
//! trait Head {
//!     type First;
//!     fn head(&self) -> &Self::First;
//! }
//!
//! macro_rules! impl_head {
//!     ($first:ident $(, $rest:ident)*) => {
//!         impl<$first, $($rest),*> Head for ($first, $($rest,)*) {
//!             type First = $first;
//!             fn head(&self) -> &$first {
//!                 &self.0
//!             }
//!         }
//!     };
//! }
//!
//! all_tuples!(impl_head, 1, 12, T);
//!
//! assert_eq!(*(7,).head(), 7);
//! assert_eq!(*("x", 2, 3.5).head(), "x");
//! ```
//!
//! Under an enumerated macro the first element is a parenthesised tuple like
//! the others, `(0, T0)`: match it as `($_0:tt, $A:ident)`. Matched as
//! `$A:ident` it gives "no rules expected `(`" (see [the
//! table](#when-your-inner-macro-does-not-match)).
//!
//! ```
//! use all_tuples::all_tuples_enumerated;
//!
//! trait SplitFirst {
//!     type First;
//!     fn split_first(&self) -> (&Self::First, Vec<String>);
//! }
//!
//! macro_rules! impl_split_first {
//!     (($_0:tt, $A:ident) $(, ($i:tt, $T:ident))*) => {
//!         impl<$A, $($T: ToString),*> SplitFirst for ($A, $($T,)*) {
//!             type First = $A;
//!             fn split_first(&self) -> (&$A, Vec<String>) {
//!                 (&self.0, vec![$(self.$i.to_string()),*])
//!             }
//!         }
//!     };
//! }
//!
//! all_tuples_enumerated!(impl_split_first, 1, 12, T);
//!
//! assert_eq!(("x", 2, 'c').split_first(), (&"x", vec!["2".to_string(), "c".to_string()]));
//! assert_eq!((7,).split_first(), (&7, Vec::new()));
//! ```
//!
//! A last element cannot be matched that way. With
//! `($($xs:ident,)* $last:ident)`, `macro_rules!` must decide at each
//! identifier whether it starts one more repetition or is `$last`, without
//! looking further, and both fit; rustc 1.95 stops at the call with
//! "local ambiguity when calling macro `impl_last`: multiple parsing options:
//! built-in NTs ident ('xs') or ident ('last')."
//!
//! What works is to tell the last element by its index:
//! [`all_tuples_enumerated_with_size!`] gives each element's index `$i` and
//! the arity `$len`, so `$i + 1 == $len` is a constant that holds for the last
//! element alone. Hand it to a helper as a const parameter, so that each
//! element is one call:
//!
//! ```
//! use all_tuples::all_tuples_enumerated_with_size;
//!
//! /// Builds a value from raw bytes, as a fuzzing-input generator does.
//! trait FromBytes: Sized {
//!     /// A length byte, then that many bytes.
//!     fn take_part(input: &mut &[u8]) -> Option<Self>;
//!     /// All that is left: the last element of a tuple takes it.
//!     fn take_rest(input: &mut &[u8]) -> Option<Self>;
//! }
//!
//! impl FromBytes for Vec<u8> {
//!     fn take_part(input: &mut &[u8]) -> Option<Self> {
//!         let (&len, rest) = input.split_first()?;
//!         if rest.len() < usize::from(len) {
//!             return None;
//!         }
//!         let (part, rest) = rest.split_at(usize::from(len));
//!         *input = rest;
//!         Some(part.to_vec())
//!     }
//!     fn take_rest(input: &mut &[u8]) -> Option<Self> {
//!         let all = input.to_vec();
//!         *input = &[];
//!         Some(all)
//!     }
//! }
//!
//! fn take<T: FromBytes, const LAST: bool>(input: &mut &[u8]) -> Option<T> {
//!     if LAST {
//!         T::take_rest(input)
//!     } else {
//!         T::take_part(input)
//!     }
//! }
//!
//! macro_rules! impl_from_bytes {
//!     ($len:expr, $(($i:tt, $T:ident)),*) => {
//!         impl<$($T: FromBytes),*> FromBytes for ($($T,)*) {
//!             fn take_part(input: &mut &[u8]) -> Option<Self> {
//!                 Some(($($T::take_part(input)?,)*))
//!             }
//!             fn take_rest(input: &mut &[u8]) -> Option<Self> {
//!                 Some(($(take::<$T, { $i + 1 == $len }>(input)?,)*))
//!             }
//!         }
//!     };
//! }
//!
//! all_tuples_enumerated_with_size!(impl_from_bytes, 1, 16, T);
//!
//! type Two = (Vec<u8>, Vec<u8>);
//! let mut input: &[u8] = &[2, b'a', b'b', b'c', b'd'];
//! assert_eq!(Two::take_rest(&mut input), Some((b"ab".to_vec(), b"cd".to_vec())));
//! assert!(input.is_empty());
//! // Alone, the one element is the last.
//! let mut input: &[u8] = &[2, b'a', b'b'];
//! assert_eq!(<(Vec<u8>,)>::take_rest(&mut input), Some((vec![2, b'a', b'b'],)));
//! // Inside a tuple, a tuple is not last: each of its elements takes a part.
//! let mut input: &[u8] = &[1, b'a', 1, b'b', b'c'];
//! let parsed = <((Vec<u8>, Vec<u8>), Vec<u8>)>::take_rest(&mut input);
//! assert_eq!(parsed, Some(((b"a".to_vec(), b"b".to_vec()), b"c".to_vec())));
//! ```
//!
//! A branch in the body, `if $i + 1 < $len { $T::take_part(input)? } else {
//! $T::take_rest(input)? }`, is correct too, but gives rustc both calls to
//! check for every element of every arity. For a crate that holds only these
//! impls, from 1 to 16 elements, rustc 1.95 took 592 million instructions
//! with the branch and 495 million with the helper, 0.84 times as many, where
//! every element taking a part alike took 447 million, counted with
//! `valgrind --tool=cachegrind --cache-sim=no` (the benchmark is in the
//! repository: [bench/README.md](https://github.com/all-tuples/all-tuples/blob/main/bench/README.md)).
//!
//! ## The index and the arity together
//!
//! [`all_tuples_enumerated_with_size!`] gives the arity as a literal, then each
//! element with its index. The arity reads `2usize`: constants and array
//! lengths take it as it is, and `concat!` writes it as `2`:
//!
//! ```
//! use all_tuples::all_tuples_enumerated_with_size;
//!
//! trait Expecting {
//!     const EXPECTING: &'static str;
//!     fn fields(&self) -> Vec<String>;
//! }
//!
//! macro_rules! impl_expecting {
//!     ($N:expr, $(($i:tt, $T:ident)),*) => {
//!         impl<$($T: ToString),*> Expecting for ($($T,)*) {
//!             const EXPECTING: &'static str = concat!("a tuple of size ", $N);
//!             fn fields(&self) -> Vec<String> {
//!                 let fields: [String; $N] = [$(self.$i.to_string()),*];
//!                 fields.to_vec()
//!             }
//!         }
//!     };
//! }
//!
//! all_tuples_enumerated_with_size!(impl_expecting, 0, 12, T);
//!
//! assert_eq!(<(u8, char)>::EXPECTING, "a tuple of size 2");
//! assert_eq!((7, 'x').fields(), ["7", "x"]);
//! assert_eq!(<()>::EXPECTING, "a tuple of size 0");
//! ```
//!
//! [`all_tuples_enumerated!`] alone gives each element's index; the arity is
//! then the number of indices, a constant but not a literal, which `concat!`
//! does not take:
//!
//! ```
//! use all_tuples::all_tuples_enumerated;
//!
//! trait Labels {
//!     const LEN: usize;
//!     fn labels(&self) -> Vec<String>;
//! }
//!
//! macro_rules! impl_labels {
//!     ($(($i:tt, $T:ident)),*) => {
//!         impl<$($T: std::fmt::Debug),*> Labels for ($($T,)*) {
//!             const LEN: usize = <[usize]>::len(&[$($i),*]);
//!             fn labels(&self) -> Vec<String> {
//!                 vec![$(format!("{} of {}: {:?}", $i + 1, Self::LEN, self.$i)),*]
//!             }
//!         }
//!     };
//! }
//!
//! all_tuples_enumerated!(impl_labels, 0, 12, T);
//!
//! assert_eq!((7, 'x').labels(), ["1 of 2: 7", "2 of 2: 'x'"]);
//! assert_eq!(<()>::LEN, 0);
//! ```
//!
//! ## An item named per arity
//!
//! A list that declares one item per arity, named for it, passes the name
//! on each line: `tuple_zip!(Zip3; A, B, C)`. [`all_tuples_named!`] forms
//! it from a stem, `Zip`, and hands it first: the matcher takes
//! `$Zip:ident, $len:expr,` before the elements. The item is declared in the
//! caller's module as if written there, so it can be documented (here with
//! the arity, through `concat!`), exported and named by the code around it:
//!
//! ```
//! use all_tuples::all_tuples_named;
//!
//! macro_rules! impl_zip {
//!     ($Zip:ident, $len:expr, $(($i:tt, $I:ident)),*) => {
//!         #[doc = concat!("The items of ", $len, " iterators, stepped together.")]
//!         pub struct $Zip<$($I),*>($(pub $I),*);
//!
//!         impl<$($I: Iterator),*> Iterator for $Zip<$($I),*> {
//!             type Item = ($($I::Item,)*);
//!             fn next(&mut self) -> Option<Self::Item> {
//!                 Some(($(self.$i.next()?,)*))
//!             }
//!         }
//!     };
//! }
//!
//! // pub struct Zip1<I0>(…); … pub struct Zip8<I0, …, I7>(…); and their impls
//! all_tuples_named!(impl_zip, 1, 8, Zip, I);
//!
//! let zipped: Vec<(u8, char)> = Zip2(1..3, "abc".chars()).collect();
//! assert_eq!(zipped, [(1, 'a'), (2, 'b')]);
//! ```
//!
//! A call starts at 1 here, so that no `Zip0` is declared; from 0 the item
//! for arity 0 is a struct with no field. What is still beyond a call, such
//! as the name of another arity: [What it cannot do](#what-it-cannot-do).
//!
//! ## Keywords as prefixes
//!
//! A prefix may be a keyword, as the inner macro's name may: `ref` gives
//! `ref0`, `ref1`, …, which are ordinary identifiers, so a crate whose impls
//! name their bindings that way keeps the names:
//!
//! ```
//! use all_tuples::all_tuples;
//!
//! trait Count {
//!     fn count(&self) -> usize;
//! }
//!
//! macro_rules! impl_count {
//!     ($(($T:ident, $t:ident)),*) => {
//!         impl<$($T),*> Count for ($($T,)*) {
//!             fn count(&self) -> usize {
//!                 let ($($t,)*) = self;
//!                 0 $(+ { let _ = $t; 1 })*
//!             }
//!         }
//!     };
//! }
//!
//! all_tuples!(impl_count, 0, 12, T, ref);
//!
//! assert_eq!((1, 'x', "y").count(), 3);
//! assert_eq!(().count(), 0);
//! ```
//!
//! With `#[doc(fake_variadic)]` the 1-tuple gets the bare prefix, `ref`
//! itself, which cannot name a binding (see the table above); a raw prefix,
//! `r#ref`, works there and everywhere else.
//!
//! ## Finding the arity that failed
//!
//! An error inside the expansion points at the inner macro's body and at the
//! call, but does not say for which arity. Two ways to find it:
//!
//! - Narrow the range: call with `START` = `END` at the arities most likely
//!   to fail, 0 and 1 first, then halve `START..=END` until one arity is left.
//! - Look at the expansion, where every arity is one impl:
//!   [`cargo expand`](https://crates.io/crates/cargo-expand), a cargo
//!   subcommand installed apart, or rustc's own printer on a nightly compiler:
//!   ```text
//!   cargo +nightly rustc --profile=check -- -Zunpretty=expanded
//!   ```
//!   An impl whose body did not parse shows `/*ERROR*/` there, such as
//!   `fn duplicate(&self) -> Self { (/*ERROR*/) }` in the impl for `()`.

// The build script in the docs is shown whole, `fn main` included.
#![allow(clippy::needless_doctest_main)]

mod host;

use proc_macro::TokenStream;

/// Calls `MACRO` once per arity from `START` to `END`, with the identifiers of
/// every element of a tuple of that arity.
///
/// ```text
/// all_tuples!( [#[doc(fake_variadic)]] MACRO, START, END, [PREFIX, …] )
/// ```
///
/// - `MACRO`: the inner macro, an identifier in scope at the invocation.
/// - `START`, `END`: plain decimal literals, `START <= END`, both included.
/// - `PREFIX, …`: the identifiers each element is named after: element `i`
///   is `T{i}` for one prefix `T`, `(P{i}, p{i})` for two, and so on.
/// - `#[doc(fake_variadic)]`: documents the impls as one variadic impl (see
///   the [crate docs](crate#fake-variadic-documentation)).
///
/// # Expands to
///
/// `all_tuples!(impl_append, 1, 3, P, p)`:
///
/// ```text
/// impl_append!((P0, p0));
/// impl_append!((P0, p0), (P1, p1));
/// impl_append!((P0, p0), (P1, p1), (P2, p2));
/// ```
///
/// With one prefix and `START` 0, `all_tuples!(m, 0, 2, T)` gives `m!();
/// m!(T0); m!(T0, T1);`.
///
/// # Example
///
/// ```
/// use all_tuples::all_tuples;
/// use std::fmt::Debug;
///
/// trait Describe {
///     fn describe(&self) -> Vec<String>;
/// }
///
/// macro_rules! impl_describe {
///     ($(($T:ident, $t:ident)),*) => {
///         impl<$($T: Debug),*> Describe for ($($T,)*) {
///             fn describe(&self) -> Vec<String> {
///                 let ($($t,)*) = self;
///                 vec![$(format!("{:?}", $t)),*]
///             }
///         }
///     };
/// }
///
/// all_tuples!(impl_describe, 0, 12, T, t);
///
/// assert_eq!((1, "two", 3.5).describe(), ["1", "\"two\"", "3.5"]);
/// assert!(().describe().is_empty());
/// ```
///
/// # Errors
///
/// A malformed invocation expands to one `compile_error!` at the offending
/// token; the [error table](crate#errors) gives each message and its cause.
/// An invocation whose expansion would exceed the [size limit](crate#size-limit)
/// is refused the same way, before anything is expanded.
#[proc_macro]
pub fn all_tuples(input: TokenStream) -> TokenStream {
    host::expand("all_tuples", input)
}

/// Like [`all_tuples!`], with each element's index in front of its
/// identifiers: the index is an unsuffixed integer literal, so `self.$i`
/// names the tuple's field.
///
/// ```text
/// all_tuples_enumerated!( [#[doc(fake_variadic)]] MACRO, START, END, [PREFIX, …] )
/// ```
///
/// The arguments are those of [`all_tuples!`]. Every element is a
/// parenthesised tuple, with any number of prefixes: `(i, T{i})` for one
/// prefix, `(i, P{i}, p{i})` for two, `(i,)` for none.
///
/// # Expands to
///
/// `all_tuples_enumerated!(impl_squawk, 1, 3, T)`:
///
/// ```text
/// impl_squawk!((0, T0));
/// impl_squawk!((0, T0), (1, T1));
/// impl_squawk!((0, T0), (1, T1), (2, T2));
/// ```
///
/// # Example
///
/// ```
/// use all_tuples::all_tuples_enumerated;
/// use std::fmt::Debug;
///
/// /// The element at a run-time index.
/// trait Get {
///     fn get(&self, index: usize) -> Option<&dyn Debug>;
/// }
///
/// macro_rules! impl_get {
///     ($(($i:tt, $T:ident)),*) => {
///         impl<$($T: Debug),*> Get for ($($T,)*) {
///             fn get(&self, index: usize) -> Option<&dyn Debug> {
///                 match index {
///                     $($i => Some(&self.$i),)*
///                     _ => None,
///                 }
///             }
///         }
///     };
/// }
///
/// all_tuples_enumerated!(impl_get, 0, 12, T);
///
/// let tuple = (7u8, "x", 'c');
/// assert_eq!(format!("{:?}", tuple.get(1).unwrap()), "\"x\"");
/// assert!(tuple.get(3).is_none());
/// assert!(().get(0).is_none());
/// ```
///
/// Take the index as `$i:tt`: a `$i:literal` would not work as a field name.
///
/// # Errors
///
/// Those of [`all_tuples!`]: see the [error table](crate#errors). Each element
/// being a tuple, the [size limit](crate#size-limit) is reached at a smaller
/// `END` than with [`all_tuples!`].
#[proc_macro]
pub fn all_tuples_enumerated(input: TokenStream) -> TokenStream {
    host::expand("all_tuples_enumerated", input)
}

/// Like [`all_tuples!`], with the arity first: each call starts with the
/// arity as a `usize` literal and a comma.
///
/// ```text
/// all_tuples_with_size!( [#[doc(fake_variadic)]] MACRO, START, END, [PREFIX, …] )
/// ```
///
/// The arguments are those of [`all_tuples!`]. The arity literal carries the
/// `usize` suffix (`3usize`), so it can stand for an array length or a
/// constant. The comma after it is there even when no element follows, as for
/// arity 0; with `#[doc(fake_variadic)]` the attributes come after that comma.
///
/// # Expands to
///
/// `all_tuples_with_size!(impl_len, 0, 2, T)`:
///
/// ```text
/// impl_len!(0usize,);
/// impl_len!(1usize, T0);
/// impl_len!(2usize, T0, T1);
/// ```
///
/// # Example
///
/// ```
/// use all_tuples::all_tuples_with_size;
///
/// trait TypeNames {
///     const LEN: usize;
///     fn type_names() -> Vec<&'static str>;
/// }
///
/// macro_rules! impl_type_names {
///     ($N:expr, $($T:ident),*) => {
///         impl<$($T),*> TypeNames for ($($T,)*) {
///             const LEN: usize = $N;
///             fn type_names() -> Vec<&'static str> {
///                 let names: [&'static str; $N] = [$(std::any::type_name::<$T>()),*];
///                 names.to_vec()
///             }
///         }
///     };
/// }
///
/// all_tuples_with_size!(impl_type_names, 0, 12, T);
///
/// assert_eq!(<(u8, bool)>::LEN, 2);
/// assert_eq!(<(u8, bool)>::type_names(), ["u8", "bool"]);
/// assert_eq!(<()>::LEN, 0);
/// ```
///
/// # Errors
///
/// Those of [`all_tuples!`]: see the [error table](crate#errors) and the
/// [size limit](crate#size-limit).
#[proc_macro]
pub fn all_tuples_with_size(input: TokenStream) -> TokenStream {
    host::expand("all_tuples_with_size", input)
}

/// Like [`all_tuples_enumerated!`], with the arity first as
/// [`all_tuples_with_size!`] gives it: each call starts with the arity as a
/// `usize` literal and a comma, then the elements, each with its index.
///
/// ```text
/// all_tuples_enumerated_with_size!( [#[doc(fake_variadic)]] MACRO, START, END, [PREFIX, …] )
/// ```
///
/// The arguments are those of [`all_tuples!`]. The arity literal carries the
/// `usize` suffix (`3usize`), so it can stand for an array length or a
/// constant, and `concat!` writes it as `3`; the indices are unsuffixed
/// literals, so `self.$i` names a field. Every element is a parenthesised tuple: `(i, T{i})`
/// for one prefix, `(i, P{i}, p{i})` for two, `(i,)` for none. The comma
/// after the arity is there even when no element follows, as for arity 0; with
/// `#[doc(fake_variadic)]` the attributes come after that comma.
///
/// # Expands to
///
/// `all_tuples_enumerated_with_size!(impl_encode, 0, 2, T)`:
///
/// ```text
/// impl_encode!(0usize,);
/// impl_encode!(1usize, (0, T0));
/// impl_encode!(2usize, (0, T0), (1, T1));
/// ```
///
/// With two prefixes, `all_tuples_enumerated_with_size!(m, 1, 2, P, p)` gives
/// `m!(1usize, (0, P0, p0)); m!(2usize, (0, P0, p0), (1, P1, p1));`.
///
/// # Example
///
/// ```
/// use all_tuples::all_tuples_enumerated_with_size;
/// use std::fmt::Debug;
///
/// /// Writes a value as text.
/// trait Encode {
///     /// What a reader expects in place of the value.
///     const EXPECTING: &'static str;
///     fn encode(&self) -> String;
/// }
///
/// macro_rules! impl_encode {
///     ($N:expr, $(($i:tt, $T:ident)),*) => {
///         impl<$($T: Debug),*> Encode for ($($T,)*) {
///             const EXPECTING: &'static str = concat!("a tuple of size ", $N);
///             fn encode(&self) -> String {
///                 let fields: [String; $N] = [$(format!("{:?}", self.$i)),*];
///                 format!("{}: [{}]", $N, fields.join(", "))
///             }
///         }
///     };
/// }
///
/// all_tuples_enumerated_with_size!(impl_encode, 0, 12, T);
///
/// assert_eq!(<(u8, char)>::EXPECTING, "a tuple of size 2");
/// assert_eq!((7, 'x').encode(), "2: [7, 'x']");
/// assert_eq!(().encode(), "0: []");
/// ```
///
/// # Errors
///
/// Those of [`all_tuples!`]: see the [error table](crate#errors) and the
/// [size limit](crate#size-limit), which, each element being a tuple, is
/// reached at about the `END` of [`all_tuples_enumerated!`].
#[proc_macro]
pub fn all_tuples_enumerated_with_size(input: TokenStream) -> TokenStream {
    host::expand("all_tuples_enumerated_with_size", input)
}

/// Like [`all_tuples_enumerated_with_size!`], with a name for each arity's
/// item first: the stem, one identifier after `END`, followed by the arity's
/// digits, `Join3` for the stem `Join` at arity 3.
///
/// ```text
/// all_tuples_named!( [#[doc(fake_variadic)]] MACRO, START, END, STEM, [PREFIX, …] )
/// ```
///
/// The other arguments are those of [`all_tuples!`]. Each call receives the
/// name, a comma, the arity as [`all_tuples_with_size!`] gives it (`3usize`),
/// a comma, then the elements as [`all_tuples_enumerated!`] gives them. The
/// name is formed as the prefixes' identifiers are: a raw stem gives a raw
/// name (`r#type` gives `r#type3`), a keyword is a stem too (`fn` gives
/// `fn3`), and it carries the span of the expansion, not the stem's, so it is
/// an item the crate declares, exports and documents as if written by hand.
/// With `#[doc(fake_variadic)]` the attributes come after the arity's comma,
/// and the 1-tuple's item is still named with `1`. Give them to the impl
/// alone: rustdoc refuses `doc(fake_variadic)` on any other item, the named
/// one included. From a `START` above 1 the added call for the 1-tuple is
/// there for the docs, and its attributes compile the impl in documentation
/// builds only; the item it names, `Join1`, is declared in every build.
///
/// # Expands to
///
/// `all_tuples_named!(impl_join, 1, 3, Join, T)`:
///
/// ```text
/// impl_join!(Join1, 1usize, (0, T0));
/// impl_join!(Join2, 2usize, (0, T0), (1, T1));
/// impl_join!(Join3, 3usize, (0, T0), (1, T1), (2, T2));
/// ```
///
/// With arity 0 the call is `m!(Join0, 0usize,)`; with two prefixes the
/// elements are `(0, P0, p0)`.
///
/// # Example
///
/// One struct per arity, named for it, and the impl that refers to it:
///
/// ```
/// use all_tuples::all_tuples_named;
///
/// /// A parser of a sequence.
/// pub trait Parser {
///     /// What the parser keeps between two parts of its input.
///     type PartialState: Default;
/// }
///
/// macro_rules! impl_parser {
///     ($Name:ident, $N:expr, $(($i:tt, $T:ident)),*) => {
///         /// The partial state of a sequence of this many parsers.
///         #[derive(Default)]
///         pub struct $Name<$($T),*>($(pub Option<$T>),*);
///
///         impl<$($T: Default),*> Parser for ($($T,)*) {
///             type PartialState = $Name<$($T),*>;
///         }
///     };
/// }
///
/// all_tuples_named!(impl_parser, 1, 12, PartialState, T);
///
/// let state: <(u8, char, bool) as Parser>::PartialState = PartialState3(Some(1), None, None);
/// assert_eq!(state.0, Some(1));
/// ```
///
/// # Errors
///
/// Those of [`all_tuples!`], and "expected identifier" at the token found
/// where the stem is missing or is not an identifier: see the [error
/// table](crate#errors) and the [size limit](crate#size-limit), which counts
/// the names too.
#[proc_macro]
pub fn all_tuples_named(input: TokenStream) -> TokenStream {
    host::expand("all_tuples_named", input)
}
