//! Malformed invocations, compiled by rustc: each gives one error at the
//! offending token.
//!
//! The snapshots hold the exact diagnostics of one rustc release, the one in
//! tests/ui/rustc-version; under any other rustc this test says so and passes.

use std::io::{self, Write};
use std::path::Path;
use std::process::Command;
use std::{env, fs};

#[test]
fn ui() {
    let pinned = include_str!("ui/rustc-version").trim();
    // trybuild's cargo compiles with $RUSTC when set, else with `rustc` from PATH.
    let rustc = env::var_os("RUSTC").unwrap_or_else(|| "rustc".into());
    let version = Command::new(&rustc)
        .arg("--version")
        .output()
        .map(|out| String::from_utf8_lossy(&out.stdout).into_owned())
        .unwrap_or_default();
    // "rustc 1.95.0 (…)": a release of the pinned minor, not a beta or nightly.
    let number = version.split_whitespace().nth(1).unwrap_or("unknown");
    let is_pinned = number.strip_prefix(pinned).map_or(false, |rest| rest.starts_with('.'))
        && !number.contains('-');
    if !is_pinned {
        // Written past the test harness's capture, so that it shows in a passing run.
        let _ = writeln!(
            io::stderr(),
            "ui: skipped: the snapshots hold rustc {}'s diagnostics, this is rustc {}",
            pinned,
            number
        );
        return;
    }
    if let Err(err) = name_cargo_config_current() {
        let _ = writeln!(io::stderr(), "ui: trybuild's cargo config keeps its old name: {}", err);
    }
    let cases = trybuild::TestCases::new();
    cases.compile_fail("tests/ui/*.rs");
    // Numbers that fit a 64-bit `usize` only: elsewhere the range check refuses them first.
    if cfg!(target_pointer_width = "64") {
        cases.compile_fail("tests/ui/64-bit/*.rs");
    }
}

/// trybuild 1.0.76 writes its nested project's settings to `.cargo/config`, a
/// name that cargo has deprecated for `config.toml`; linking the old name to
/// the new, as cargo advises, makes trybuild's write land in `config.toml`.
fn name_cargo_config_current() -> io::Result<()> {
    // Cargo's scratch folder for integration tests is `<target dir>/tmp`.
    let target = Path::new(env!("CARGO_TARGET_TMPDIR")).parent().unwrap_or(Path::new("target"));
    let dir = target.join("tests").join("trybuild").join(env!("CARGO_PKG_NAME")).join(".cargo");
    fs::create_dir_all(&dir)?;
    let current = dir.join("config.toml");
    let old = dir.join("config");
    if !current.exists() {
        fs::write(&current, "")?;
    }
    match fs::remove_file(&old) {
        Err(err) if err.kind() != io::ErrorKind::NotFound => return Err(err),
        _ => {}
    }
    fs::hard_link(&current, &old)
}
