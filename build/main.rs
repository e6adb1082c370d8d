//! Compiles the C++17 core into a static library linked into the proc macro.
//!
//! Written in plain loops: this script compiles before anything of the crate,
//! on the critical path of every clean build. Its decisions are the plain
//! functions of its modules, which tests/build_script.rs tests.

mod flags;
mod messages;
mod objects;
mod units;

use std::env;
use std::ffi::OsStr;
use std::fs;
use std::io::{Read, Write};
use std::path::{Path, PathBuf};
use std::process::{self, Child, Command, Stdio};

/// The core's compile flags, for `gnu` (g++, clang++) or `msvc` (cl).
const FLAGS: &str = include_str!("../src/core.flags");

/// cc from 1.0.80 on prints its own `rerun-if-env-changed` lines, for every
/// variable it looks at; this script prints the list of what the core
/// depends on itself, once, whichever cc the lockfile holds. An inherent
/// method wins over a trait's, so on a cc without it this one does nothing.
#[allow(dead_code)]
trait OlderCc {
    fn emit_rerun_if_env_changed(&mut self, emit: bool) -> &mut Self;
}
impl OlderCc for cc::Build {
    fn emit_rerun_if_env_changed(&mut self, _: bool) -> &mut Self {
        self
    }
}

fn main() {
    if let Ok(value) = env::var("CC_FORCE_DISABLE") {
        if flags::switch_on(Some(&value)) {
            stop(&messages::disabled(&value));
        }
    }
    let rustc = env::var_os("RUSTC").unwrap_or_else(|| "rustc".into());
    // Asked now, read once the compilers run.
    let version = Command::new(&rustc).arg("--version").stdout(Stdio::piped()).spawn();
    let cfg = |name: &str| env::var(format!("CARGO_CFG_TARGET_{}", name)).unwrap_or_default();
    let (arch, os, width) = (cfg("ARCH"), cfg("OS"), cfg("POINTER_WIDTH"));
    let triple = env::var("TARGET").unwrap_or_default();
    let cross = env::var("HOST").as_deref() != Ok(triple.as_str());

    let mut build = cc::Build::new();
    build.cpp(true).warnings(false).extra_warnings(false).emit_rerun_if_env_changed(false);
    // Through cc, before the user's flags, so that theirs win.
    build.opt_level(opt_level()).debug(false);
    let compiler = match build.try_get_compiler() {
        Ok(compiler) => compiler,
        Err(error) => stop(&messages::no_compiler(&error.to_string())),
    };
    // cl takes no GCC flags, and its /GL objects link through link.exe: its
    // arguments pass as they are.
    let msvc = compiler.is_like_msvc();
    let base = compiler.to_command();
    let mut texts = Vec::new();
    for arg in base.get_args() {
        texts.push(arg.to_str().unwrap_or(""));
    }
    let kept = if msvc { vec![true; texts.len()] } else { flags::keep(&texts, &triple) };
    let mut args = Vec::new();
    let mut left_out = Vec::new();
    let variables = user_variables(&triple, cross);
    let shell_escaped = flags::switch_on(env::var("CC_SHELL_ESCAPED_FLAGS").ok().as_deref());
    for (at, arg) in base.get_args().enumerate() {
        if kept[at] {
            args.push(arg);
        } else {
            left_out
                .push((texts[at].to_string(), flags::origin(texts[at], &variables, shell_escaped)));
        }
    }
    if !left_out.is_empty() {
        // For whoever reads the build script's output (`cargo build -vv`): on
        // every build under a distribution's flags a warning would be noise.
        println!("{}", messages::left_out(&left_out));
    }
    let family = if msvc { "msvc " } else { "gnu " };
    for line in FLAGS.lines() {
        if let Some(flag) =
            line.strip_prefix(family).or_else(|| line.strip_prefix("quiet ")?.strip_prefix(family))
        {
            args.push(OsStr::new(flag.trim()));
        }
    }
    if !msvc {
        for need in flags::host_needs(&arch, &os, &width) {
            args.push(OsStr::new(need));
        }
    }

    let out_dir = PathBuf::from(env::var_os("OUT_DIR").unwrap_or_else(|| ".".into()));
    let jobs =
        env::var("NUM_JOBS").ok().and_then(|jobs| jobs.parse().ok()).unwrap_or(1usize).max(1);
    let mut sources = Vec::new();
    let mut watched = Vec::new();
    if let Err(error) = find_sources(Path::new("src"), &mut sources, &mut watched) {
        stop(&messages::failed(&format!("listing src: {}", error)));
    }
    let mut objects = Vec::new();
    let mut running: Vec<(Command, Child)> = Vec::new();
    for (unit, text) in units::split(sources).into_iter().enumerate() {
        let source = out_dir.join(format!("core{}.cpp", unit));
        let object = out_dir.join(format!("core{}.o", unit));
        if let Err(error) = fs::write(&source, text) {
            stop(&messages::failed(&format!("writing {}: {}", source.display(), error)));
        }
        let mut command = Command::new(base.get_program());
        for (key, value) in base.get_envs() {
            match value {
                Some(value) => command.env(key, value),
                None => command.env_remove(key),
            };
        }
        command.args(&args).arg("-I").arg("src");
        if msvc {
            command.arg(format!("-Fo{}", object.display()));
        } else {
            command.arg("-o").arg(&object);
        }
        command.arg("-c").arg(&source).stdout(Stdio::piped()).stderr(Stdio::piped());
        if running.len() == jobs {
            let (command, child) = running.remove(0);
            finish(command, child);
        }
        match command.spawn() {
            Ok(child) => running.push((command, child)),
            Err(error) => stop(&messages::no_compiler(&format!(
                "`{}` could not be run: {}",
                compiler.path().display(),
                error
            ))),
        }
        objects.push(object);
    }
    let version = match version.and_then(Child::wait_with_output) {
        Ok(output) => String::from_utf8_lossy(&output.stdout).into_owned(),
        Err(_) => String::new(),
    };
    probe_rustc(&rustc, &version);
    for (command, child) in running {
        finish(command, child);
    }
    let expected = objects::expected(&arch, &os, &cfg("FAMILY"), &width, &cfg("ENDIAN"));
    for object in &objects {
        let mut header = [0u8; objects::HEADER];
        if let Err(error) = fs::File::open(object).and_then(|mut file| file.read_exact(&mut header))
        {
            stop(&messages::failed(&format!("reading {}: {}", object.display(), error)));
        }
        if let Some(Err(produced)) = expected.map(|expected| objects::check(&header, expected)) {
            let cxx = first_set(&flags::variable_names("CXX", &triple, cross));
            let cxx = cxx.as_ref().map(|(name, value)| (name.as_str(), value.as_str()));
            stop(&messages::not_for_host(&triple, &produced, cxx));
        }
    }
    // The core uses the C library alone, which Rust links anyway: the archive
    // names no C++ standard library.
    let mut archive = cc::Build::new();
    archive.emit_rerun_if_env_changed(false);
    for object in objects {
        archive.object(object);
    }
    if let Err(error) = archive.try_compile("all_tuples_core") {
        stop(&messages::failed(&error.to_string()));
    }
    // Whatever a build missed above shows at the proc macro's link, with the
    // symbol's name, rather than as a crate rustc cannot load. Linux only:
    // elsewhere a shared object may rightly leave the program's symbols open
    // (link.exe and ld64 refuse undefined symbols by themselves).
    if os == "linux" {
        println!("cargo:rustc-link-arg=-Wl,--no-undefined");
    }
    // Printed on success alone: a failed build script reruns anyway, and its
    // message should end its output.
    println!("cargo:rerun-if-changed=build");
    println!("cargo:rerun-if-changed=src/core.flags");
    for file in &watched {
        println!("cargo:rerun-if-changed=src/{}", file);
    }
    for base in flags::PER_TARGET {
        for name in &flags::variable_names(base, &triple, cross) {
            println!("cargo:rerun-if-env-changed={}", name);
        }
    }
    for name in flags::PLAIN {
        println!("cargo:rerun-if-env-changed={}", name);
    }
}

/// The core's optimisation level, from the flags file's `opt-level` line.
fn opt_level() -> u32 {
    for line in FLAGS.lines() {
        if let Some(level) = line.strip_prefix("opt-level ") {
            if let Ok(level) = level.trim().parse() {
                return level;
            }
        }
    }
    0
}

/// The first of `names` that is set, with its value.
fn first_set(names: &[String]) -> Option<(String, String)> {
    for name in names {
        if let Ok(value) = env::var(name) {
            return Some((name.clone(), value));
        }
    }
    None
}

/// The variables through which the user's words reach cc's command, most
/// specific first, with their values: the flags, then the compiler's own words.
fn user_variables(triple: &str, cross: bool) -> Vec<(String, String)> {
    let mut found = Vec::new();
    for base in ["CXXFLAGS", "CXX"] {
        for name in &flags::variable_names(base, triple, cross) {
            if let Ok(value) = env::var(name) {
                found.push((name.clone(), value));
            }
        }
    }
    found
}

/// Under `dir`, every `.cpp` file with its size (the units), and every C++
/// file (what reruns the build), as the units include them: relative to `src`.
fn find_sources(
    dir: &Path,
    sources: &mut Vec<(u64, String)>,
    watched: &mut Vec<String>,
) -> std::io::Result<()> {
    for entry in fs::read_dir(dir)? {
        let path = entry?.path();
        if path.is_dir() {
            find_sources(&path, sources, watched)?;
            continue;
        }
        let extension = path.extension().and_then(OsStr::to_str).unwrap_or("");
        if !matches!(extension, "cpp" | "hpp" | "h") {
            continue;
        }
        let relative =
            path.strip_prefix("src").unwrap_or(&path).to_string_lossy().replace('\\', "/");
        if extension == "cpp" {
            sources.push((fs::metadata(&path)?.len(), relative.clone()));
        }
        watched.push(relative);
    }
    Ok(())
}

/// Waits for a compiler and passes on what it said (seen with `cargo build
/// -vv`); stops with the crate's message, last, if it failed.
fn finish(command: Command, child: Child) {
    let output = match child.wait_with_output() {
        Ok(output) => output,
        Err(error) => stop(&messages::failed(&format!("running {:?}: {}", command, error))),
    };
    let _ = std::io::stderr().write_all(&output.stdout);
    let _ = std::io::stderr().write_all(&output.stderr);
    if !output.status.success() {
        stop(&messages::failed(&format!("{:?} exited with {}", command, output.status)));
    }
}

fn stop(message: &str) -> ! {
    eprintln!("error: {}", message);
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
