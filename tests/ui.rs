//! Malformed invocations, compiled by rustc: each gives one error at the
//! offending token.

#[test]
fn ui() {
    trybuild::TestCases::new().compile_fail("tests/ui/*.rs");
}
