//! Compiles the C++17 core into a static library linked into the proc macro.

use std::env;
use std::ffi::{OsStr, OsString};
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

/// Variables that cc reads for a compile: each in the four forms of `cc_variable`.
const CC_VARIABLES: &[&str] = &["CXX", "CXXFLAGS", "AR"];
/// Variables that cc reads as they are.
const CC_PLAIN_VARIABLES: &[&str] = &["CRATE_CC_NO_DEFAULTS", "RUSTC_WRAPPER"];

/// Flags of the user's that cannot serve a library loaded into rustc, which
/// has no LTO plugin, no sanitizer or profiling runtime: left out wherever
/// they come from. A trailing `*` matches any rest.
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
/// Flags that, in the user's CXXFLAGS, would override what cc chose for the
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
    // flags, which then end the list and can be told apart.
    build.cpp(true).warnings(false).extra_warnings(false);
    // Proc macros run at opt-level 0 by default, and so does the core: a call
    // takes microseconds, and optimising would cost every clean build more.
    build.opt_level(0).debug(false);
    let compiler = match build.try_get_compiler() {
        Ok(compiler) => compiler,
        Err(error) => no_compiler(&error.to_string()),
    };
    // cl takes no GCC flags and its /GL objects link through link.exe; its
    // flags pass as they are, and link.exe names any undefined symbol itself.
    let msvc = compiler.is_like_msvc();
    let user_flags = cc_variable(&host, "CXXFLAGS");
    let base = compiler.to_command();
    let (args, left_out) = if msvc {
        (base.get_args().map(OsStr::to_os_string).collect(), Vec::new())
    } else {
        fit_for_host(&base, user_flags.as_ref().map(|(_, value)| value.as_str()))
    };
    if !left_out.is_empty() {
        // For whoever reads the build script's output (`cargo build -vv`): on
        // every build under a distribution's flags a warning would be noise.
        println!(
            "all-tuples: left out of the core's compile, which rustc loads: {}",
            left_out.join(" ")
        );
    }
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
        command.args(&args).arg("-I").arg("src").args(&flags);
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
    // elsewhere a shared object may rightly leave the program's symbols open.
    if host.os == "linux" {
        println!("cargo:rustc-link-arg=-Wl,--no-undefined");
    }
    // Printed on success alone: a failed build script reruns anyway, and its
    // message should not sit under a screenful of these.
    println!("cargo:rerun-if-changed=src");
    for base in CC_VARIABLES {
        for name in cc_variable_names(&host, base) {
            println!("cargo:rerun-if-env-changed={}", name);
        }
    }
    for name in CC_PLAIN_VARIABLES {
        println!("cargo:rerun-if-env-changed={}", name);
    }
}

/// The arguments of `base` without those unfit for the host, and the flags
/// left out. `flags` are the user's CXXFLAGS, which end cc's arguments.
fn fit_for_host(base: &Command, flags: Option<&str>) -> (Vec<OsString>, Vec<String>) {
    let all: Vec<&OsStr> = base.get_args().collect();
    let user: Vec<&str> =
        flags.map_or_else(Vec::new, |flags| flags.split_ascii_whitespace().collect());
    // What precedes the user's flags (a wrapper, words given in CXX, cc's
    // defaults) is overridden by cc's defaults or is cc's own choice.
    let tail_starts = match all.len().checked_sub(user.len()) {
        Some(start)
            if all[start..].iter().zip(&user).all(|(arg, flag)| *arg == OsStr::new(flag)) =>
        {
            start
        }
        _ => all.len(),
    };
    let mut kept = Vec::new();
    let mut left_out = Vec::new();
    for (at, arg) in all.into_iter().enumerate() {
        let text = arg.to_string_lossy();
        let unfit = matches_any(&text, UNFIT_ANYWHERE)
            || (at >= tail_starts && matches_any(&text, UNFIT_OVER_HOST));
        if unfit {
            left_out.push(text.into_owned());
        } else {
            kept.push(arg.to_os_string());
        }
    }
    (kept, left_out)
}

fn matches_any(flag: &str, patterns: &[&str]) -> bool {
    patterns.iter().any(|pattern| match pattern.strip_suffix('*') {
        Some(prefix) => flag.starts_with(prefix),
        None => flag == *pattern,
    })
}

/// The machine the proc macro runs on, as cargo describes it to the build script.
struct Host {
    triple: String,
    arch: String,
    os: String,
    unix: bool,
    bits: u8,
    little_endian: bool,
}

impl Host {
    fn from_env() -> Host {
        let var = |name: &str| env::var(name).unwrap_or_default();
        Host {
            triple: var("TARGET"),
            arch: var("CARGO_CFG_TARGET_ARCH"),
            os: var("CARGO_CFG_TARGET_OS"),
            unix: var("CARGO_CFG_TARGET_FAMILY").split(',').any(|family| family == "unix"),
            bits: if var("CARGO_CFG_TARGET_POINTER_WIDTH") == "32" { 32 } else { 64 },
            little_endian: var("CARGO_CFG_TARGET_ENDIAN") != "big",
        }
    }

    /// Whether `object` is one this host loads; if not, what it is instead.
    /// Hosts and machines outside `MACHINES` pass unchecked.
    fn check_object(&self, object: &Path) -> Result<(), String> {
        let machine = match MACHINES.iter().find(|machine| machine.arch == self.arch) {
            Some(machine) => machine,
            None => return Ok(()),
        };
        let mut header = [0u8; 20];
        if let Err(error) = fs::File::open(object).and_then(|mut file| file.read_exact(&mut header))
        {
            fail(&format!("reading {}: {}", object.display(), error));
        }
        let found = Format::of(&header);
        let expected = match self.os.as_str() {
            "windows" => Format::Coff(machine.coff),
            "macos" => Format::MachO(machine.macho),
            // AIX writes XCOFF.
            "aix" => return Ok(()),
            _ if self.unix => Format::Elf {
                bits: self.bits,
                little_endian: self.little_endian,
                machine: machine.elf,
            },
            _ => return Ok(()),
        };
        match found {
            // A bigobj or /GL object: its machine sits elsewhere, and link.exe reads it.
            Format::Coff(0) if header[2..4] == [0xff, 0xff] => Ok(()),
            found if found == expected => Ok(()),
            found => Err(found.describe()),
        }
    }
}

/// Each host architecture, as the object formats number it.
struct Machine {
    arch: &'static str,
    elf: u16,
    coff: u16,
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

/// An object file's format and machine, read from its first bytes.
#[derive(PartialEq)]
enum Format {
    Elf { bits: u8, little_endian: bool, machine: u16 },
    MachO(u32),
    Coff(u16),
    Bitcode,
    Wasm,
}

impl Format {
    fn of(header: &[u8; 20]) -> Format {
        match header {
            [0x7f, b'E', b'L', b'F', class, data, ..] => {
                let little_endian = *data == 1;
                let bytes = [header[18], header[19]];
                Format::Elf {
                    bits: if *class == 1 { 32 } else { 64 },
                    little_endian,
                    machine: if little_endian {
                        u16::from_le_bytes(bytes)
                    } else {
                        u16::from_be_bytes(bytes)
                    },
                }
            }
            [0xcf | 0xce, 0xfa, 0xed, 0xfe, a, b, c, d, ..] => {
                Format::MachO(u32::from_le_bytes([*a, *b, *c, *d]))
            }
            [b'B', b'C', 0xc0, 0xde, ..] | [0xde, 0xc0, 0x17, 0x0b, ..] => Format::Bitcode,
            [0, b'a', b's', b'm', ..] => Format::Wasm,
            [a, b, ..] => Format::Coff(u16::from_le_bytes([*a, *b])),
        }
    }

    fn describe(&self) -> String {
        let name = |find: &dyn Fn(&Machine) -> bool, number: u32| {
            MACHINES
                .iter()
                .find(|machine| find(machine))
                .map_or(format!("machine {:#x}", number), |machine| machine.arch.to_string())
        };
        match *self {
            Format::Elf { bits, little_endian, machine } => format!(
                "a {}-bit {} ELF object for {}",
                bits,
                if little_endian { "little-endian" } else { "big-endian" },
                name(&|known| known.elf == machine, machine.into())
            ),
            Format::MachO(cpu) => {
                format!("a Mach-O object for {}", name(&|known| known.macho == cpu, cpu))
            }
            Format::Coff(machine) => {
                format!(
                    "a COFF (Windows) object for {}",
                    name(&|known| known.coff == machine, machine.into())
                )
            }
            Format::Bitcode => "LLVM bitcode, not machine code".to_string(),
            Format::Wasm => "a WebAssembly object".to_string(),
        }
    }
}

/// The names under which cc looks for `base`, first found first: cc's own order.
fn cc_variable_names(host: &Host, base: &str) -> [String; 4] {
    let build_host = env::var("HOST").unwrap_or_default();
    let kind = if build_host == host.triple { "HOST" } else { "TARGET" };
    [
        format!("{}_{}", base, host.triple),
        format!("{}_{}", base, host.triple.replace('-', "_")),
        format!("{}_{}", kind, base),
        base.to_string(),
    ]
}

/// The variable cc takes `base` from, and its value.
fn cc_variable(host: &Host, base: &str) -> Option<(String, String)> {
    cc_variable_names(host, base)
        .into_iter()
        .find_map(|name| env::var(&name).ok().map(|value| (name, value)))
}

/// The target that the user's CXXFLAGS ask for, when it is not the host.
fn foreign_target<'a>(host: &Host, flags: Option<&'a (String, String)>) -> Option<&'a str> {
    let words: Vec<&str> = flags?.1.split_ascii_whitespace().collect();
    let target =
        words.iter().enumerate().find_map(|(at, word)| match word.strip_prefix("--target=") {
            Some(target) => Some(target),
            None if *word == "-target" || *word == "--target" => words.get(at + 1).copied(),
            None => None,
        })?;
    if target == host.triple {
        None
    } else {
        Some(target)
    }
}

/// Stops with the variable that chose another machine, what came of it
/// (`produced`, when the compiler made an object), and how to build for the host.
fn not_for_host(host: &Host, produced: Option<&str>, flags: Option<&(String, String)>) -> ! {
    let runs_here = format!("but a proc macro runs on this machine ({})", host.triple);
    if let (Some(target), Some((name, value))) = (foreign_target(host, flags), flags) {
        let result = produced.map_or(String::new(), |produced| format!(" (it made {})", produced));
        let fix = if name == "CXXFLAGS" {
            "Give flags for the target as CXXFLAGS_<target> or TARGET_CXXFLAGS, or set HOST_CXXFLAGS for this machine"
                .to_string()
        } else {
            format!("Leave the target out of {}", name)
        };
        stop(&format!(
            "{}={:?} compiles the C++ core for {}{}, {}. {}.",
            name, value, target, result, runs_here, fix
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
