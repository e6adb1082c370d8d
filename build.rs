//! Compiles the C++17 core into a static library linked into the proc macro.
//!
//! Written in plain loops: this file compiles before anything of the crate,
//! on the critical path of every clean build, and generic iterator code would
//! cost that build more than the rest of it.

use std::env;
use std::ffi::OsStr;
use std::fs;
use std::io::{Read, Write};
use std::path::{Path, PathBuf};
use std::process::{self, Child, Command, Stdio};

/// The core's compile flags, for `gnu` (g++, clang++) or `msvc` (cl).
const FLAGS: &str = include_str!("src/core.flags");

/// The files compile as this many translation units at most, side by side
/// when cargo gives the build the jobs: each compiler reads the headers once
/// for several files.
const UNITS: usize = 4;

/// Variables that cc reads for a compile, each under the names of `cc_variable_names`.
const CC_VARIABLES: &[&str] = &["CXX", "CXXFLAGS", "AR"];
/// Variables that cc reads as they are.
const CC_PLAIN_VARIABLES: &[&str] = &["CRATE_CC_NO_DEFAULTS", "RUSTC_WRAPPER"];

/// Flags that cannot serve a library loaded into rustc, which has no LTO
/// plugin and no sanitizer or profiling runtime: left out wherever they come
/// from. A trailing `*` matches any rest.
const UNFIT_ANYWHERE: &[&str] = &[
    "-flto*",
    "-ffat-lto-objects",
    "-fno-fat-lto-objects",
    "-fsanitize*",
    "--coverage",
    "-fprofile-arcs",
    "-ftest-coverage",
    "-fprofile-generate*",
    "-fprofile-instr-generate*",
    "-fcs-profile-generate*",
    "-fcoverage-mapping",
];
/// Flags that, among the user's CXXFLAGS, would override what cc chose for the
/// host: position-independent code for a shared object, the host's word size.
const UNFIT_OVER_HOST: &[&str] = &[
    "-fpic", "-fPIC", "-fno-pic", "-fno-PIC", "-fpie", "-fPIE", "-fno-pie", "-fno-PIE", "-m16",
    "-m32", "-mx32", "-m64",
];

fn main() {
    let rustc = env::var_os("RUSTC").unwrap_or_else(|| "rustc".into());
    // Asked now, read once the compilers run.
    let version = Command::new(&rustc).arg("--version").stdout(Stdio::piped()).spawn();
    let host = Host::from_env();

    let mut build = cc::Build::new();
    // No include or warning flags through cc: they would follow the user's
    // flags, which then end cc's list and can be told apart.
    build.cpp(true).warnings(false).extra_warnings(false);
    // Through cc, so that it comes before the user's flags and theirs wins.
    build.opt_level(opt_level()).debug(false);
    let compiler = match build.try_get_compiler() {
        Ok(compiler) => compiler,
        Err(error) => no_compiler(&error.to_string()),
    };
    // cl takes no GCC flags, and its /GL objects link through link.exe: its
    // flags pass as they are.
    let msvc = compiler.is_like_msvc();
    let user_flags = cc_variable(&host, "CXXFLAGS");
    let base = compiler.to_command();
    let mut args = Vec::new();
    let mut left_out = String::new();
    let tail = if msvc { base.get_args().len() } else { user_tail(&base, user_flags.as_ref()) };
    for (at, arg) in base.get_args().enumerate() {
        let text = arg.to_str().unwrap_or("");
        if !msvc
            && (matches_any(text, UNFIT_ANYWHERE)
                || (at >= tail && matches_any(text, UNFIT_OVER_HOST)))
        {
            left_out.push(' ');
            left_out.push_str(text);
        } else {
            args.push(arg);
        }
    }
    if !left_out.is_empty() {
        // For whoever reads the build script's output (`cargo build -vv`): on
        // every build under a distribution's flags a warning would be noise.
        println!("all-tuples: left out of the core's compile, which rustc loads:{}", left_out);
    }
    let family = if msvc { "msvc " } else { "gnu " };
    for line in FLAGS.lines() {
        if let Some(flag) = line.strip_prefix(family) {
            args.push(OsStr::new(flag.trim()));
        }
    }

    let out_dir = PathBuf::from(env::var_os("OUT_DIR").unwrap_or_else(|| ".".into()));
    let jobs = match env::var("NUM_JOBS") {
        Ok(jobs) => jobs.parse().unwrap_or(1),
        Err(_) => 1,
    };
    let units = UNITS.min(jobs).max(1);
    let mut sources = Vec::new();
    if let Err(error) = find_sources(Path::new("src"), &mut sources) {
        fail(&format!("listing src: {}", error));
    }
    // Each file to the unit with the fewest bytes so far, largest first: the
    // slowest unit sets the time, and a file's size is a fair guess of its cost.
    let mut texts = vec![(0u64, String::new()); units];
    while !sources.is_empty() {
        let mut largest = 0;
        for (at, source) in sources.iter().enumerate() {
            if (source.0, &source.1) > (sources[largest].0, &sources[largest].1) {
                largest = at;
            }
        }
        let (size, file) = sources.swap_remove(largest);
        let mut lightest = 0;
        for (at, text) in texts.iter().enumerate() {
            if text.0 < texts[lightest].0 {
                lightest = at;
            }
        }
        texts[lightest].0 += size;
        texts[lightest].1 += &format!("#include \"{}\"\n", file);
    }
    let mut objects = Vec::new();
    let mut running = Vec::new();
    for (unit, (_, text)) in texts.into_iter().enumerate() {
        let source = out_dir.join(format!("core{}.cpp", unit));
        let object = out_dir.join(format!("core{}.o", unit));
        if let Err(error) = fs::write(&source, text) {
            fail(&format!("writing {}: {}", source.display(), error));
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
        match command.spawn() {
            Ok(child) => running.push((command, child)),
            Err(error) => {
                no_compiler(&format!("`{}` could not be run: {}", compiler.path().display(), error))
            }
        }
        objects.push(object);
    }
    let version = match version.and_then(Child::wait_with_output) {
        Ok(output) => String::from_utf8_lossy(&output.stdout).into_owned(),
        Err(_) => String::new(),
    };
    probe_rustc(&rustc, &version);
    for (command, child) in running {
        if let Err(detail) = finish(command, child) {
            if foreign_target(&host, user_flags.as_ref()).is_some() {
                not_for_host(&host, None, user_flags.as_ref());
            }
            fail(&detail);
        }
    }
    for object in &objects {
        if let Err(produced) = host.check_object(object) {
            not_for_host(&host, Some(&produced), user_flags.as_ref());
        }
    }
    // The core uses the C library alone, which Rust links anyway: the archive
    // names no C++ standard library.
    let mut archive = cc::Build::new();
    for object in objects {
        archive.object(object);
    }
    if let Err(error) = archive.try_compile("all_tuples_core") {
        fail(&error.to_string());
    }
    // Whatever a build missed above shows at the proc macro's link, with the
    // symbol's name, rather than as a crate rustc cannot load. Linux only:
    // elsewhere a shared object may rightly leave the program's symbols open
    // (link.exe and ld64 refuse undefined symbols by themselves).
    if host.os == "linux" {
        println!("cargo:rustc-link-arg=-Wl,--no-undefined");
    }
    // Printed on success alone: a failed build script reruns anyway, and its
    // message should not sit under a screenful of these.
    println!("cargo:rerun-if-changed=src");
    for base in CC_VARIABLES {
        for name in &cc_variable_names(&host, base) {
            println!("cargo:rerun-if-env-changed={}", name);
        }
    }
    for name in CC_PLAIN_VARIABLES {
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

/// Where the user's CXXFLAGS start among the arguments of `base`: they end
/// cc's list. What precedes them (a wrapper, words given in CXX, cc's
/// defaults) is overridden by cc's defaults or is cc's own choice.
fn user_tail(base: &Command, flags: Option<&(String, String)>) -> usize {
    let total = base.get_args().len();
    let flags = match flags {
        Some((_, flags)) => flags,
        None => return total,
    };
    let count = flags.split_ascii_whitespace().count();
    if count > total {
        return total;
    }
    let mut words = flags.split_ascii_whitespace();
    for arg in base.get_args().skip(total - count) {
        if words.next().map(OsStr::new) != Some(arg) {
            return total;
        }
    }
    total - count
}

fn matches_any(flag: &str, patterns: &[&str]) -> bool {
    for pattern in patterns {
        let matched = match pattern.strip_suffix('*') {
            Some(prefix) => flag.starts_with(prefix),
            None => flag == *pattern,
        };
        if matched {
            return true;
        }
    }
    false
}

/// The machine the proc macro runs on, as cargo describes it to the build script.
struct Host {
    triple: String,
    os: String,
    /// What an object this machine loads says of itself, when `MACHINES` knows it.
    object: Option<ObjectKind>,
}

impl Host {
    fn from_env() -> Host {
        let triple = env::var("TARGET").unwrap_or_default();
        let os = env::var("CARGO_CFG_TARGET_OS").unwrap_or_default();
        let arch = env::var("CARGO_CFG_TARGET_ARCH").unwrap_or_default();
        let family = env::var("CARGO_CFG_TARGET_FAMILY").unwrap_or_default();
        let bits =
            if env::var("CARGO_CFG_TARGET_POINTER_WIDTH").as_deref() == Ok("32") { 32 } else { 64 };
        let little_endian = env::var("CARGO_CFG_TARGET_ENDIAN").as_deref() != Ok("big");
        let mut object = None;
        for machine in MACHINES {
            if machine.arch == arch {
                object = match os.as_str() {
                    "windows" => Some(("COFF", 0, true, machine.coff)),
                    "macos" => Some(("Mach-O", 0, true, machine.macho)),
                    // AIX writes XCOFF.
                    "aix" => None,
                    _ if family.split(',').any(|name| name == "unix") => {
                        Some(("ELF", bits, little_endian, machine.elf))
                    }
                    _ => None,
                };
            }
        }
        Host { triple, os, object }
    }

    /// Whether `object` is one this host loads; if not, what it is instead.
    fn check_object(&self, object: &Path) -> Result<(), String> {
        let expected = match self.object {
            Some(expected) => expected,
            None => return Ok(()),
        };
        let mut header = [0u8; 20];
        if let Err(error) = fs::File::open(object).and_then(|mut file| file.read_exact(&mut header))
        {
            fail(&format!("reading {}: {}", object.display(), error));
        }
        let found = object_kind(&header);
        // A bigobj or /GL object names its machine elsewhere, and link.exe
        // reads it; a universal Mach-O file holds one object per machine.
        let anonymous = found.0 == "COFF" && found.3 == 0 && header[2..4] == [0xff, 0xff];
        let universal = header[..4] == [0xca, 0xfe, 0xba, 0xbe];
        if found == expected || anonymous || universal {
            return Ok(());
        }
        let (format, bits, _, number) = found;
        let mut machine = format!("machine {:#x}", number);
        for known in MACHINES {
            let same = match format {
                "ELF" => known.elf == number,
                "COFF" => known.coff == number,
                _ => known.macho == number,
            };
            if same {
                machine = known.arch.to_string();
            }
        }
        Err(match format {
            "ELF" => format!("a {}-bit ELF object for {}", bits, machine),
            "COFF" | "Mach-O" => format!("a {} object for {}", format, machine),
            _ => format.to_string(),
        })
    }
}

/// Each host architecture, as the object formats number it (0: none).
struct Machine {
    arch: &'static str,
    elf: u32,
    coff: u32,
    macho: u32,
}

const MACHINES: &[Machine] = &[
    Machine { arch: "x86_64", elf: 62, coff: 0x8664, macho: 0x0100_0007 },
    Machine { arch: "x86", elf: 3, coff: 0x14c, macho: 7 },
    Machine { arch: "aarch64", elf: 183, coff: 0xaa64, macho: 0x0100_000c },
    Machine { arch: "arm", elf: 40, coff: 0x1c4, macho: 12 },
    Machine { arch: "riscv64", elf: 243, coff: 0x5064, macho: 0 },
    Machine { arch: "powerpc64", elf: 21, coff: 0, macho: 0 },
    Machine { arch: "s390x", elf: 22, coff: 0, macho: 0 },
    Machine { arch: "loongarch64", elf: 258, coff: 0x6264, macho: 0 },
];

/// An object's format, word size (ELF only), byte order and machine number.
type ObjectKind = (&'static str, u8, bool, u32);

fn object_kind(header: &[u8; 20]) -> ObjectKind {
    let magic = [header[0], header[1], header[2], header[3]];
    let little = |at: usize| u32::from(header[at]) | u32::from(header[at + 1]) << 8;
    match magic {
        [0x7f, b'E', b'L', b'F'] => {
            let bits = if header[4] == 1 { 32 } else { 64 };
            match header[5] {
                1 => ("ELF", bits, true, little(18)),
                _ => ("ELF", bits, false, u32::from(header[18]) << 8 | u32::from(header[19])),
            }
        }
        [0xcf, 0xfa, 0xed, 0xfe] | [0xce, 0xfa, 0xed, 0xfe] => {
            ("Mach-O", 0, true, little(4) | little(6) << 16)
        }
        [b'B', b'C', 0xc0, 0xde] | [0xde, 0xc0, 0x17, 0x0b] => {
            ("LLVM bitcode, not machine code", 0, true, 0)
        }
        [0, b'a', b's', b'm'] => ("a WebAssembly object", 0, true, 0),
        _ => ("COFF", 0, true, little(0)),
    }
}

/// The names under which cc looks for `base`, first found first: cc's own order.
fn cc_variable_names(host: &Host, base: &str) -> [String; 4] {
    let kind =
        if env::var("HOST").as_deref() == Ok(host.triple.as_str()) { "HOST" } else { "TARGET" };
    [
        format!("{}_{}", base, host.triple),
        format!("{}_{}", base, host.triple.replace('-', "_")),
        format!("{}_{}", kind, base),
        base.to_string(),
    ]
}

/// The variable cc takes `base` from, and its value.
fn cc_variable(host: &Host, base: &str) -> Option<(String, String)> {
    for name in &cc_variable_names(host, base) {
        if let Ok(value) = env::var(name) {
            return Some((name.clone(), value));
        }
    }
    None
}

/// The target that the user's CXXFLAGS ask for, when it is not the host.
fn foreign_target<'a>(host: &Host, flags: Option<&'a (String, String)>) -> Option<&'a str> {
    let mut words = flags?.1.split_ascii_whitespace();
    while let Some(word) = words.next() {
        let target = match word.strip_prefix("--target=") {
            Some(target) => target,
            None if word == "-target" || word == "--target" => words.next().unwrap_or(""),
            None => continue,
        };
        if target != host.triple {
            return Some(target);
        }
    }
    None
}

/// Stops with the variable that chose another machine, what came of it
/// (`produced`, when the compiler made an object), and how to build for the host.
fn not_for_host(host: &Host, produced: Option<&str>, flags: Option<&(String, String)>) -> ! {
    let runs_here = format!("but a proc macro runs on this machine ({})", host.triple);
    if let (Some(target), Some((name, value))) = (foreign_target(host, flags), flags) {
        let made = match produced {
            Some(produced) => format!(" (it made {})", produced),
            None => String::new(),
        };
        let fix = if name == "CXXFLAGS" {
            "Give flags for the target as CXXFLAGS_<target> or TARGET_CXXFLAGS, or set HOST_CXXFLAGS for this machine"
                .to_string()
        } else {
            format!("Leave the target out of {}", name)
        };
        stop(&format!(
            "{}={:?} compiles the C++ core for {}{}, {}. {}.",
            name, value, target, made, runs_here, fix
        ));
    }
    let produced = produced.unwrap_or("an object for another machine");
    let fix = format!(
        "Set HOST_CXX (or CXX_{}) to a C++ compiler for this machine",
        host.triple.replace('-', "_")
    );
    match cc_variable(host, "CXX") {
        Some((name, value)) => stop(&format!(
            "{}={:?} compiled the C++ core into {}, {}. {}; {} can stay for the target.",
            name, value, produced, runs_here, fix, name
        )),
        None => stop(&format!(
            "the C++ compiler compiled the core into {}, {}. {}.",
            produced, runs_here, fix
        )),
    }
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
fn finish(command: Command, child: Child) -> Result<(), String> {
    let output = match child.wait_with_output() {
        Ok(output) => output,
        Err(error) => return Err(format!("running {:?}: {}", command, error)),
    };
    warn(&output.stderr);
    warn(&output.stdout);
    if output.status.success() {
        Ok(())
    } else {
        Err(format!("{:?} exited with {}", command, output.status))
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
    stop(&format!("compiling the C++ core failed: {}", detail));
}

fn stop(message: &str) -> ! {
    eprintln!("error: all-tuples: {}", message);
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
