//! Compiles the C++17 core into a static library linked into the proc macro.

use std::env;
use std::fs;
use std::io::Write;
use std::path::PathBuf;
use std::process::{self, Command, Stdio};
use std::thread;

/// Every C++ file of the core, under `src/`. They compile as one translation
/// unit: the compiler starts once and reads each header once.
const SOURCES: &[&str] = &[
    "host/arena.cpp",
    "host/tokens.cpp",
    "host/encode.cpp",
    "host/entry.cpp",
    "reading/cursor.cpp",
    "reading/grammar.cpp",
    "reading/record.cpp",
    "generation/ident_tuples.cpp",
    "generation/attrs.cpp",
    "drivers.cpp",
];

const HEADERS: &[&str] = &[
    "host/abi.h",
    "host/arena.hpp",
    "host/tokens.hpp",
    "host/encode.hpp",
    "reading/cursor.hpp",
    "reading/grammar.hpp",
    "reading/record.hpp",
    "generation/ident_tuples.hpp",
    "generation/attrs.hpp",
    "drivers.hpp",
];

fn main() {
    for file in SOURCES.iter().chain(HEADERS) {
        println!("cargo:rerun-if-changed=src/{}", file);
    }
    println!("cargo:rerun-if-env-changed=CXX");
    let probe = thread::spawn(probe_rustc);

    let out_dir = PathBuf::from(env::var_os("OUT_DIR").unwrap_or_else(|| ".".into()));
    let unit = out_dir.join("all_tuples_core.cpp");
    let includes: String = SOURCES.iter().map(|file| format!("#include \"{}\"\n", file)).collect();
    if let Err(error) = fs::write(&unit, includes) {
        fail(&format!("writing {}: {}", unit.display(), error));
    }

    let mut build = cc::Build::new();
    // The core uses the C library alone, which Rust links anyway: no C++
    // standard library is linked.
    build.cpp(true).cpp_link_stdlib(None).include("src").file(&unit);
    build.warnings(true).extra_warnings(true);
    // Proc macros run at opt-level 0 by default, and so does the core: a call
    // takes microseconds, and optimising would cost every clean build more.
    build.opt_level(0).debug(false);
    let compiler = match build.try_get_compiler() {
        Ok(compiler) => compiler,
        Err(error) => no_compiler(&error.to_string()),
    };
    if compiler.is_like_msvc() {
        build.flag("/std:c++17");
    } else {
        // The core throws nothing and needs no type information: without them
        // it references nothing of the C++ runtime.
        build.flag("-std=c++17").flag("-fno-exceptions").flag("-fno-rtti");
    }
    if let Err(error) = build.try_compile("all_tuples_core") {
        if let Err(spawn) = compiler.to_command().output() {
            no_compiler(&format!("`{}` could not be run: {}", compiler.path().display(), spawn));
        }
        fail(&error.to_string());
    }
    if probe.join().is_err() {
        fail("probing rustc failed");
    }
}

fn fail(detail: &str) -> ! {
    eprintln!("error: all-tuples: compiling the C++ core failed: {}", detail);
    process::exit(1);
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

/// Span locations (`Span::line`, `Span::column`) are stable from Rust 1.88 on.
/// A 1.88 nightly may predate that, so there the API is tried for real.
fn probe_rustc() {
    let rustc = env::var_os("RUSTC").unwrap_or_else(|| "rustc".into());
    let version = Command::new(&rustc)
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
    // Cargo before 1.80 warns about check-cfg lines instead of reading them.
    // docs.rs sets `docsrs`; a documented crate may set `docsrs_dep` for its dependencies.
    if minor >= 80 {
        for cfg in ["span_location", "docsrs", "docsrs_dep"] {
            println!("cargo:rustc-check-cfg=cfg({})", cfg);
        }
    }
    let span_location = match minor {
        0..=87 => false,
        88 => compiles(&rustc, "fn at(s: proc_macro::Span) -> usize { s.line() + s.column() }"),
        _ => true,
    };
    if span_location {
        println!("cargo:rustc-cfg=span_location");
    }
}

/// Whether `code` type-checks as a proc-macro crate with this compiler.
fn compiles(rustc: &std::ffi::OsStr, code: &str) -> bool {
    let out_dir = match env::var_os("OUT_DIR") {
        Some(dir) => dir,
        None => return false,
    };
    let child = Command::new(rustc)
        .args(["--crate-type=proc-macro", "--edition=2021", "--emit=metadata"])
        .arg("--crate-name=all_tuples_probe")
        .arg("--out-dir")
        .arg(out_dir)
        .arg("-")
        .stdin(Stdio::piped())
        .stdout(Stdio::null())
        .stderr(Stdio::null())
        .spawn();
    let mut child = match child {
        Ok(child) => child,
        Err(_) => return false,
    };
    let written = match child.stdin.take() {
        Some(mut stdin) => write!(stdin, "extern crate proc_macro;\n{}\n", code).is_ok(),
        None => false,
    };
    matches!(child.wait(), Ok(status) if status.success()) && written
}
