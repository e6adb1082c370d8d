//! Compiles the C++17 core into a static library linked into the proc macro.

use std::env;
use std::path::PathBuf;
use std::process::{self, Child, Command, Stdio};

/// Every C++ file of the core. They compile side by side: each is small and
/// includes only the C library's headers, so the slowest file sets the time.
const SOURCES: &[&str] = &[
    "src/support/arena.cpp",
    "src/support/text.cpp",
    "src/host/tokens.cpp",
    "src/host/encode.cpp",
    "src/host/entry.cpp",
    "src/reading/u128.cpp",
    "src/reading/cursor.cpp",
    "src/reading/grammar.cpp",
    "src/reading/record.cpp",
    "src/generation/ident_tuples.cpp",
    "src/generation/attrs.cpp",
    "src/drivers.cpp",
];

const HEADERS: &[&str] = &[
    "src/support/str.hpp",
    "src/support/arena.hpp",
    "src/support/text.hpp",
    "src/support/result.hpp",
    "src/support/stop.hpp",
    "src/host/abi.h",
    "src/host/tokens.hpp",
    "src/host/encode.hpp",
    "src/reading/u128.hpp",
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

    let mut build = cc::Build::new();
    build.cpp(true).include("src").warnings(true).extra_warnings(true);
    // Proc macros run at opt-level 0 by default; the core is worth optimising.
    // -O1 runs it as fast as -O2 (bench/core_bench.cpp) and compiles 0.2 s sooner.
    build.opt_level(1).debug(false);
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
    let compiler = match build.try_get_compiler() {
        Ok(compiler) => compiler,
        Err(error) => no_compiler(&error.to_string()),
    };
    let msvc = compiler.is_like_msvc();

    let out_dir = PathBuf::from(env::var_os("OUT_DIR").unwrap_or_else(|| ".".into()));
    // As many compilers at once as cargo gives this build jobs.
    let jobs = env::var("NUM_JOBS").ok().and_then(|jobs| jobs.parse().ok()).unwrap_or(4).max(1);
    // The core uses the C library alone, which Rust links anyway: the archive
    // names no C++ standard library.
    let mut archive = cc::Build::new();
    let mut running = Vec::new();
    for source in SOURCES {
        let object = out_dir.join(source.trim_start_matches("src/").replace('/', "_") + ".o");
        let mut command = compiler.to_command();
        if msvc {
            command.arg(format!("-Fo{}", object.display()));
        } else {
            command.arg("-o").arg(&object);
        }
        command.arg("-c").arg(source).stdout(Stdio::piped()).stderr(Stdio::piped());
        if running.len() == jobs {
            finish(&mut running);
        }
        match command.spawn() {
            Ok(child) => running.push((command, child)),
            Err(error) => {
                no_compiler(&format!("`{}` could not be run: {}", compiler.path().display(), error))
            }
        }
        archive.object(object);
    }
    // While the compilers run.
    probe_rustc();
    finish(&mut running);
    if let Err(error) = archive.try_compile("all_tuples_core") {
        fail(&error.to_string());
    }
}

/// Waits for the compilers; their diagnostics reach the user as cargo warnings, as cc shows them.
fn finish(running: &mut Vec<(Command, Child)>) {
    for (command, child) in running.drain(..) {
        let output = child.wait_with_output();
        let output =
            output.unwrap_or_else(|error| fail(&format!("running {:?}: {}", command, error)));
        for text in [&output.stderr, &output.stdout] {
            for line in String::from_utf8_lossy(text).lines() {
                println!("cargo:warning={}", line);
            }
        }
        if !output.status.success() {
            fail(&format!("{:?} exited with {}", command, output.status));
        }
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
    if minor >= 80 {
        println!("cargo:rustc-check-cfg=cfg(span_location)");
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
    use std::io::Write;
    use std::process::Stdio;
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
