//! Compiles the C++17 core into a static library linked into the proc macro.

use std::env;
use std::process::{self, Command};

/// Every C++ file of the core; each one reruns the build when it changes.
const SOURCES: &[&str] = &[
    "src/host/tokens.cpp",
    "src/host/encode.cpp",
    "src/host/entry.cpp",
    "src/reading/cursor.cpp",
    "src/reading/grammar.cpp",
    "src/reading/record.cpp",
    "src/generation/ident_tuples.cpp",
    "src/generation/attrs.cpp",
    "src/drivers.cpp",
];

const HEADERS: &[&str] = &[
    "src/host/abi.h",
    "src/host/tokens.hpp",
    "src/host/encode.hpp",
    "src/reading/cursor.hpp",
    "src/reading/grammar.hpp",
    "src/reading/record.hpp",
    "src/generation/ident_tuples.hpp",
    "src/generation/attrs.hpp",
    "src/drivers.hpp",
];

fn main() {
    for file in SOURCES.iter().chain(HEADERS) {
        println!("cargo:rerun-if-changed={}", file);
    }
    println!("cargo:rerun-if-env-changed=CXX");
    probe_rustc();

    let mut build = cc::Build::new();
    build.cpp(true).include("src").warnings(true).extra_warnings(true);
    // Proc macros run at opt-level 0 by default; the core is worth optimising.
    build.opt_level(2).debug(false);
    let compiler = match build.try_get_compiler() {
        Ok(compiler) => compiler,
        Err(error) => no_compiler(&error.to_string()),
    };
    if Command::new(compiler.path()).arg("--version").output().is_err() {
        no_compiler(&format!("`{}` could not be run", compiler.path().display()));
    }
    build.flag(if compiler.is_like_msvc() { "/std:c++17" } else { "-std=c++17" });
    build.files(SOURCES);
    if let Err(error) = build.try_compile("all_tuples_core") {
        eprintln!("error: all-tuples: compiling the C++ core failed: {}", error);
        process::exit(1);
    }
}

fn no_compiler(detail: &str) -> ! {
    eprintln!(
        "error: all-tuples needs a C++17 compiler to build its core, and none was found ({}).\n\
         Install one (for example g++ or clang++, or the Visual Studio C++ tools), \
         or set CXX to its path.",
        detail
    );
    process::exit(1);
}

/// Span locations (`Span::line`, `Span::column`) exist from Rust 1.88 on.
fn probe_rustc() {
    println!("cargo:rustc-check-cfg=cfg(span_location)");
    let rustc = env::var_os("RUSTC").unwrap_or_else(|| "rustc".into());
    let version = Command::new(rustc)
        .arg("--version")
        .output()
        .ok()
        .and_then(|output| String::from_utf8(output.stdout).ok())
        .unwrap_or_default();
    let minor = version
        .split_whitespace()
        .nth(1)
        .and_then(|number| number.split('.').nth(1))
        .and_then(|minor| minor.parse::<u32>().ok())
        .unwrap_or(0);
    if minor >= 88 {
        println!("cargo:rustc-cfg=span_location");
    }
}
