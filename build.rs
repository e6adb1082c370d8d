//! Compiles the C++17 core into a static library linked into the proc macro.

use std::env;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::{self, Child, Command, Stdio};

/// Every C++ file of the core, in two groups of about equal compile time. Each
/// group builds as one file that includes its sources: most of a source's cost
/// is the headers and templates that it shares with the others. Names local to
/// one source (anonymous namespaces, statics) must differ within its group.
const UNITS: &[&[&str]] = &[
    &[
        "src/host/tokens.cpp",
        "src/host/encode.cpp",
        "src/host/entry.cpp",
        "src/generation/ident_tuples.cpp",
        "src/drivers.cpp",
    ],
    &[
        "src/reading/cursor.cpp",
        "src/reading/grammar.cpp",
        "src/reading/record.cpp",
        "src/generation/attrs.cpp",
    ],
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
    for file in UNITS.iter().flat_map(|unit| unit.iter()).chain(HEADERS) {
        println!("cargo:rerun-if-changed={}", file);
    }
    println!("cargo:rerun-if-env-changed=CXX");
    probe_rustc();

    let mut build = cc::Build::new();
    build.cpp(true).include("src").warnings(true).extra_warnings(true);
    // Proc macros run at opt-level 0 by default; the core is worth optimising.
    // -O1 runs it within 10% of -O2 (bench/core_bench.cpp), a thousandth of a
    // using crate's compile, and compiles in 20% less time.
    build.opt_level(1).debug(false);
    let compiler = match build.try_get_compiler() {
        Ok(compiler) => compiler,
        Err(error) => no_compiler(&error.to_string()),
    };
    if Command::new(compiler.path()).arg("--version").output().is_err() {
        no_compiler(&format!("`{}` could not be run", compiler.path().display()));
    }
    let msvc = compiler.is_like_msvc();
    build.flag(if msvc { "/std:c++17" } else { "-std=c++17" });
    let compiler = match build.try_get_compiler() {
        Ok(compiler) => compiler,
        Err(error) => no_compiler(&error.to_string()),
    };

    let out_dir = PathBuf::from(env::var_os("OUT_DIR").unwrap_or_else(|| ".".into()));
    let mut jobs = Vec::new();
    for (index, files) in UNITS.iter().enumerate() {
        let unit = out_dir.join(format!("all_tuples_unit_{}.cpp", index));
        // Found through the `src` include directory, so no path is spelled out.
        let text: String = files
            .iter()
            .map(|file| format!("#include \"{}\"\n", file.trim_start_matches("src/")))
            .collect();
        if let Err(error) = fs::write(&unit, text) {
            fail(&format!("writing {}: {}", unit.display(), error));
        }
        let object = out_dir.join(format!("all_tuples_unit_{}.o", index));
        let mut command = compiler.to_command();
        if msvc {
            command.arg(format!("-Fo{}", object.display()));
        } else {
            command.arg("-o").arg(&object);
        }
        command.arg("-c").arg(&unit);
        jobs.push((command, object));
    }
    // Side by side unless cargo runs one job at a time.
    let side_by_side = env::var("NUM_JOBS").map_or(true, |jobs| jobs != "1");
    let mut archive = cc::Build::new();
    archive.cpp(true);
    let mut running = Vec::new();
    for (mut command, object) in jobs {
        command.stdout(Stdio::piped()).stderr(Stdio::piped());
        match command.spawn() {
            Ok(child) => running.push((command, child)),
            Err(error) => fail(&format!("running {:?}: {}", command, error)),
        }
        if !side_by_side {
            finish(&mut running);
        }
        archive.object(object);
    }
    finish(&mut running);
    let static_stdcxx = static_libstdcxx(&compiler);
    if static_stdcxx.is_some() {
        archive.cpp_link_stdlib(None);
    }
    if let Err(error) = archive.try_compile("all_tuples_core") {
        fail(&error.to_string());
    }
    // After the core, which needs it.
    if let Some(dir) = static_stdcxx {
        println!("cargo:rustc-link-search=native={}", dir.display());
        println!("cargo:rustc-link-lib=static=stdc++");
    }
}

/// Where GNU/Linux keeps the static libstdc++, when it has one. Linked in
/// statically, it spares every compiler process that loads the proc macro
/// the loading and symbol binding of the shared libstdc++, which otherwise
/// costs as much as expanding a small invocation.
fn static_libstdcxx(compiler: &cc::Tool) -> Option<PathBuf> {
    let os = env::var("CARGO_CFG_TARGET_OS").ok()?;
    let abi = env::var("CARGO_CFG_TARGET_ENV").ok()?;
    if os != "linux" || abi != "gnu" || !(compiler.is_like_gnu() || compiler.is_like_clang()) {
        return None;
    }
    // A standard library chosen through cc's CXXSTDLIB stays cc's to link.
    let target = env::var("TARGET").unwrap_or_default();
    let chosen = [
        format!("CXXSTDLIB_{}", target),
        format!("CXXSTDLIB_{}", target.replace('-', "_")),
        "HOST_CXXSTDLIB".to_string(),
        "CXXSTDLIB".to_string(),
    ];
    for name in &chosen {
        println!("cargo:rerun-if-env-changed={}", name);
    }
    if chosen.iter().any(|name| env::var_os(name).is_some()) {
        return None;
    }
    let mut query = Command::new(compiler.path());
    let output = query.arg("-print-file-name=libstdc++.a").output().ok()?;
    let file = PathBuf::from(String::from_utf8(output.stdout).ok()?.trim());
    // Without the library the compiler echoes the bare name.
    if !output.status.success() || !file.is_absolute() || !file.is_file() {
        return None;
    }
    file.parent().map(Path::to_path_buf)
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
