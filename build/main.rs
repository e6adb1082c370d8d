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
const FLAGS: &str = include_str!("../core/core.flags");

/// cc from 1.0.80 on prints a `rerun-if-env-changed` line for every variable
/// it looks at; this script prints what the core depends on itself, once,
/// whichever cc the lockfile holds. An inherent method wins over a trait's,
/// so only on an older cc does this one run, and do nothing (and on a newer
/// one it is never used).
#[allow(dead_code)]
trait OlderCc {
    fn emit_rerun_if_env_changed(&mut self, emit: bool) -> &mut Self;
}
impl OlderCc for cc::Build {
    fn emit_rerun_if_env_changed(&mut self, _: bool) -> &mut Self {
        self
    }
}

/// The machine the proc macro runs on, as cargo describes it.
struct Host {
    triple: String,
    /// Whether this build is for another machine than cargo's own (cc's
    /// `TARGET_` names instead of `HOST_`).
    cross: bool,
    arch: String,
    os: String,
    width: String,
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
    let triple = env::var("TARGET").unwrap_or_default();
    let cross = env::var("HOST").as_deref() != Ok(triple.as_str());
    let host =
        Host { triple, cross, arch: cfg("ARCH"), os: cfg("OS"), width: cfg("POINTER_WIDTH") };

    let (compiler, msvc) = compile_command(&host);
    let out_dir = PathBuf::from(env::var_os("OUT_DIR").unwrap_or_else(|| ".".into()));
    let mut sources = Vec::new();
    let mut watched = Vec::new();
    if let Err(error) = find_sources(Path::new("core"), &mut sources, &mut watched) {
        stop(&messages::failed(&format!("listing core: {}", error)));
    }
    let jobs = env::var("NUM_JOBS").ok().and_then(|jobs| jobs.parse().ok()).unwrap_or(1);
    let mut objects = Vec::new();
    let mut running = Vec::new();
    for (unit, text) in units::split(sources).into_iter().enumerate() {
        let source = out_dir.join(format!("core{}.cpp", unit));
        let object = out_dir.join(format!("core{}.o", unit));
        if let Err(error) = fs::write(&source, text) {
            stop(&messages::failed(&format!("writing {}: {}", source.display(), error)));
        }
        let mut command = copy(&compiler, true);
        command.arg(if msvc { format!("-Fo{}", object.display()) } else { "-o".into() });
        if !msvc {
            command.arg(&object);
        }
        command.arg("-c").arg(&source).stdout(Stdio::piped()).stderr(Stdio::piped());
        // At most NUM_JOBS at once, the oldest awaited first.
        if running.len() >= jobs.max(1) {
            finish(running.remove(0));
        }
        match command.spawn() {
            Ok(child) => running.push((command, child)),
            Err(error) => stop(&messages::no_compiler(&format!(
                "`{}` could not be run: {}",
                Path::new(compiler.get_program()).display(),
                error
            ))),
        }
        objects.push(object);
    }
    match version.and_then(Child::wait_with_output) {
        Ok(output) => probe_rustc(&String::from_utf8_lossy(&output.stdout)),
        Err(_) => probe_rustc(""),
    }
    for compile in running {
        finish(compile);
    }
    check_objects(&host, &objects, &cfg("FAMILY"), &cfg("ENDIAN"));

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
    if host.os == "linux" {
        println!("cargo:rustc-link-arg=-Wl,--no-undefined");
    }
    // Printed on success alone: a failed build script reruns anyway, and its
    // message should end its output.
    println!("cargo:rerun-if-changed=build");
    println!("cargo:rerun-if-changed=core/core.flags");
    for file in &watched {
        println!("cargo:rerun-if-changed=core/{}", file);
    }
    for base in flags::PER_TARGET {
        for name in &flags::variable_names(base, &host.triple, host.cross) {
            println!("cargo:rerun-if-env-changed={}", name);
        }
    }
    for name in flags::PLAIN {
        println!("cargo:rerun-if-env-changed={}", name);
    }
}

/// The compile of one unit, but for its files: cc's command with the unfit
/// flags left out, the core's own flags, the host's needs last. Also whether
/// the compiler is cl, which takes no GCC flags; its /GL objects link through
/// link.exe, so its arguments pass as they are.
fn compile_command(host: &Host) -> (Command, bool) {
    let mut build = cc::Build::new();
    build.cpp(true).warnings(false).extra_warnings(false).emit_rerun_if_env_changed(false);
    // Through cc, before the user's flags, so that theirs win.
    build.opt_level(flags::opt_level(FLAGS)).debug(false);
    let compiler = match build.try_get_compiler() {
        Ok(compiler) => compiler,
        Err(error) => stop(&messages::no_compiler(&error.to_string())),
    };
    let msvc = compiler.is_like_msvc();
    let base = compiler.to_command();
    let mut texts = Vec::new();
    for arg in base.get_args() {
        texts.push(arg.to_str().unwrap_or(""));
    }
    let kept = if msvc { vec![true; texts.len()] } else { flags::keep(&texts, &host.triple) };
    let variables = set_variables(&["CXXFLAGS", "CXX"], host);
    let mut command = copy(&base, false);
    let mut left_out = Vec::new();
    for (at, arg) in base.get_args().enumerate() {
        if kept[at] {
            command.arg(arg);
        } else {
            left_out.push((texts[at], flags::origin(texts[at], &variables)));
        }
    }
    if !left_out.is_empty() {
        // For whoever reads the build script's output (`cargo build -vv`): on
        // every build under a distribution's flags a warning would be noise.
        println!("{}", messages::left_out(&left_out));
    }
    command.args(flags::core_flags(FLAGS, msvc)).arg("-I").arg("core");
    if !msvc {
        command.args(flags::host_needs(&host.arch, &host.os, &host.width));
    }
    (command, msvc)
}

/// A command with the program and environment of `base`, and its arguments if `args`.
fn copy(base: &Command, args: bool) -> Command {
    let mut command = Command::new(base.get_program());
    if args {
        command.args(base.get_args());
    }
    for (key, value) in base.get_envs() {
        match value {
            Some(value) => command.env(key, value),
            None => command.env_remove(key),
        };
    }
    command
}

/// Stops, naming the variable that chose the compiler, unless every object
/// is one that the host loads.
fn check_objects(host: &Host, objects: &[PathBuf], family: &str, endian: &str) {
    let expected = match objects::expected(&host.arch, &host.os, family, &host.width, endian) {
        Some(expected) => expected,
        None => return,
    };
    for object in objects {
        let mut header = [0u8; objects::HEADER];
        if let Err(error) = fs::File::open(object).and_then(|mut file| file.read_exact(&mut header))
        {
            stop(&messages::failed(&format!("reading {}: {}", object.display(), error)));
        }
        if let Err(produced) = objects::check(&header, expected) {
            let cxx = set_variables(&["CXX"], host);
            let cxx = cxx.first().map(|(name, value)| (name.as_str(), value.as_str()));
            stop(&messages::not_for_host(&host.triple, &produced, cxx));
        }
    }
}

/// The variables set among cc's names for each of `bases`, most specific
/// first, with their values.
fn set_variables(bases: &[&str], host: &Host) -> Vec<(String, String)> {
    let mut found = Vec::new();
    for base in bases {
        for name in &flags::variable_names(base, &host.triple, host.cross) {
            if let Ok(value) = env::var(name) {
                found.push((name.clone(), value));
            }
        }
    }
    found
}

/// Under `dir`, every `.cpp` file with its size (the units), and every C++
/// file (what reruns the build), as the units include them: relative to `core`.
fn find_sources(
    dir: &Path,
    sources: &mut Vec<(u64, String)>,
    watched: &mut Vec<String>,
) -> std::io::Result<()> {
    for entry in fs::read_dir(dir)? {
        let path = entry?.path();
        let extension = path.extension().and_then(OsStr::to_str).unwrap_or("");
        if path.is_dir() {
            find_sources(&path, sources, watched)?;
        } else if matches!(extension, "cpp" | "hpp" | "h") {
            let relative = path.strip_prefix("core").unwrap_or(&path);
            let relative = relative.to_string_lossy().replace('\\', "/");
            if extension == "cpp" {
                sources.push((fs::metadata(&path)?.len(), relative.clone()));
            }
            watched.push(relative);
        }
    }
    Ok(())
}

/// Waits for a compile and passes on what the compiler said (seen with
/// `cargo build -vv`); stops with the crate's message, last, if it failed.
fn finish((command, child): (Command, Child)) {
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

/// The cfgs for this rustc (`rustc 1.MINOR.PATCH ...`): span locations
/// (`Span::line`, `Span::column`) are stable from Rust 1.88 on, but a 1.88
/// nightly may predate that; cargo before 1.80 warns about check-cfg lines
/// instead of reading them. docs.rs sets `docsrs`; a documented crate may set
/// `docsrs_dep` for its dependencies.
fn probe_rustc(version: &str) {
    let mut minor = 0;
    if let Some(rest) = version.strip_prefix("rustc 1.") {
        for digit in rest.bytes() {
            if !digit.is_ascii_digit() {
                break;
            }
            minor = minor * 10 + u32::from(digit - b'0');
        }
    }
    if minor >= 80 {
        for cfg in ["span_location", "docsrs", "docsrs_dep"] {
            println!("cargo:rustc-check-cfg=cfg({})", cfg);
        }
    }
    if minor > 88 || (minor == 88 && !version.contains("-nightly")) {
        println!("cargo:rustc-cfg=span_location");
    }
}
