//! Compiles the C++17 core into a static library linked into the proc macro.

use std::env;
use std::ffi::OsStr;
use std::fs;
use std::io::Write;
use std::path::{Path, PathBuf};
use std::process::{self, Child, Command, Stdio};

/// The core's compile flags, for `gnu` (g++, clang++) or `msvc` (cl).
const FLAGS: &str = include_str!("src/core.flags");

/// The files compile as this many translation units at most, side by side
/// when cargo gives the build the jobs: each compiler reads the headers once
/// for several files.
const UNITS: usize = 4;

fn main() {
    // The whole folder: a new or removed file counts as well as a changed one.
    println!("cargo:rerun-if-changed=src");
    println!("cargo:rerun-if-env-changed=CXX");
    let rustc = env::var_os("RUSTC").unwrap_or_else(|| "rustc".into());
    // Asked now, read once the compilers run.
    let version = Command::new(&rustc).arg("--version").stdout(Stdio::piped()).spawn();

    let mut build = cc::Build::new();
    build.cpp(true).include("src").warnings(true).extra_warnings(true);
    // Proc macros run at opt-level 0 by default, and so does the core: a call
    // takes microseconds, and optimising would cost every clean build more.
    build.opt_level(0).debug(false);
    let compiler = match build.try_get_compiler() {
        Ok(compiler) => compiler,
        Err(error) => no_compiler(&error.to_string()),
    };
    let msvc = compiler.is_like_msvc();
    let flags = core_flags(if msvc { "msvc" } else { "gnu" });

    let out_dir = PathBuf::from(env::var_os("OUT_DIR").unwrap_or_else(|| ".".into()));
    let jobs = match env::var("NUM_JOBS") {
        Ok(jobs) => jobs.parse().unwrap_or(1),
        Err(_) => 1,
    };
    let units = UNITS.min(jobs).max(1);
    // Each file to the unit with the fewest bytes so far, largest first: the
    // slowest unit sets the time, and a file's size is a fair guess of its cost.
    let mut sources = Vec::new();
    if let Err(error) = find_sources(Path::new("src"), &mut sources) {
        fail(&format!("listing src: {}", error));
    }
    sources.sort_unstable_by(|a, b| b.cmp(a));
    let mut texts = vec![(0u64, String::new()); units];
    for (size, file) in sources {
        let lightest = texts.iter_mut().min_by_key(|(bytes, _)| *bytes).expect("one unit at least");
        lightest.0 += size;
        lightest.1 += &format!("#include \"{}\"\n", file);
    }
    // The core uses the C library alone, which Rust links anyway: the archive
    // names no C++ standard library.
    let mut archive = cc::Build::new();
    let mut running = Vec::new();
    for (unit, (_, text)) in texts.into_iter().enumerate() {
        let source = out_dir.join(format!("core{}.cpp", unit));
        let object = out_dir.join(format!("core{}.o", unit));
        if let Err(error) = fs::write(&source, text) {
            fail(&format!("writing {}: {}", source.display(), error));
        }
        let mut command = compiler.to_command();
        command.args(&flags);
        if msvc {
            command.arg(format!("-Fo{}", object.display()));
        } else {
            command.arg("-o").arg(&object);
        }
        command.arg("-c").arg(&source).stdout(Stdio::piped()).stderr(Stdio::piped());
        match command.spawn() {
            Ok(child) => running.push((command, child)),
            Err(error) => {
                no_compiler(&format!("`{}` could not be run: {}", compiler.path().display(), error))
            }
        }
        archive.object(object);
    }
    let version = match version.and_then(Child::wait_with_output) {
        Ok(output) => String::from_utf8_lossy(&output.stdout).into_owned(),
        Err(_) => String::new(),
    };
    probe_rustc(&rustc, &version);
    for (command, child) in running {
        finish(command, child);
    }
    if let Err(error) = archive.try_compile("all_tuples_core") {
        fail(&error.to_string());
    }
}

/// The flags of `family` in the flags file, in its order.
fn core_flags(family: &str) -> Vec<&'static str> {
    FLAGS
        .lines()
        .filter_map(|line| line.split_once(' '))
        .filter(|(name, _)| *name == family)
        .map(|(_, flag)| flag.trim())
        .collect()
}

/// Every `.cpp` file under `dir`, with its size, as the units include it: relative to `src`.
fn find_sources(dir: &Path, found: &mut Vec<(u64, String)>) -> std::io::Result<()> {
    for entry in fs::read_dir(dir)? {
        let path = entry?.path();
        if path.is_dir() {
            find_sources(&path, found)?;
        } else if path.extension() == Some(OsStr::new("cpp")) {
            let size = fs::metadata(&path)?.len();
            let relative = path.strip_prefix("src").unwrap_or(&path);
            found.push((size, relative.to_string_lossy().replace('\\', "/")));
        }
    }
    Ok(())
}

/// Waits for a compiler; its diagnostics reach the user as cargo warnings, as cc shows them.
fn finish(command: Command, child: Child) {
    let output = match child.wait_with_output() {
        Ok(output) => output,
        Err(error) => fail(&format!("running {:?}: {}", command, error)),
    };
    warn(&output.stderr);
    warn(&output.stdout);
    if !output.status.success() {
        fail(&format!("{:?} exited with {}", command, output.status));
    }
}

fn warn(text: &[u8]) {
    let text = String::from_utf8_lossy(text);
    let text = text.trim_end();
    if !text.is_empty() {
        println!("cargo:warning={}", text.replace('\n', "\ncargo:warning="));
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
fn probe_rustc(rustc: &OsStr, version: &str) {
    // "rustc 1.MINOR.PATCH ..."
    let mut minor = 0;
    if let Some(rest) = version.strip_prefix("rustc 1.") {
        for digit in rest.bytes() {
            if !digit.is_ascii_digit() {
                break;
            }
            minor = minor * 10 + u32::from(digit - b'0');
        }
    }
    // Cargo before 1.80 warns about check-cfg lines instead of reading them.
    // docs.rs sets `docsrs`; a documented crate may set `docsrs_dep` for its dependencies.
    if minor >= 80 {
        for cfg in ["span_location", "docsrs", "docsrs_dep"] {
            println!("cargo:rustc-check-cfg=cfg({})", cfg);
        }
    }
    let span_location = match minor {
        0..=87 => false,
        88 => compiles(rustc, "fn at(s: proc_macro::Span) -> usize { s.line() + s.column() }"),
        _ => true,
    };
    if span_location {
        println!("cargo:rustc-cfg=span_location");
    }
}

/// Whether `code` type-checks as a proc-macro crate with this compiler.
fn compiles(rustc: &OsStr, code: &str) -> bool {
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
        Some(mut stdin) => {
            stdin.write_all(format!("extern crate proc_macro;\n{}\n", code).as_bytes()).is_ok()
        }
        None => false,
    };
    matches!(child.wait(), Ok(status) if status.success()) && written
}
