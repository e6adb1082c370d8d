//! Compiles the C++17 core (`core/`) for the proc macro: two fixed units,
//! whose objects go straight to the linker.
//!
//! The compiler and its flags are read as the cc crate documents them; cc
//! itself is asked only on MSVC hosts, where it finds cl and its environment.
//! Written in plain loops, without closures or iterator adapters: this script
//! compiles before anything of the crate, on the critical path of every clean
//! build, and each generic instance costs that compile. tests/build_script.rs
//! tests its decisions, its texts and what reruns it.

use std::io::{Read, Write};
use std::process::{self, Child, Command, Stdio};
use std::{env, ffi::OsString, fs, path::Path};

/// The core's own flags, a line each: its compiler family (`gnu`, `msvc`), then the flag.
pub const FLAGS: &str = include_str!("core/core.flags");

/// The core's translation units, `core/units/NAME.cpp`, each including its share of the core.
pub const UNITS: [&str; 2] = ["a", "b"];

/// Flags that the core, a library loaded into rustc, cannot take (a
/// trailing `*` matches any rest), in this order: LTO, for which rustc has no
/// plugin; sanitizers, coverage, profiling and split stacks, whose runtimes it
/// lacks; what changes the calling convention or the data layout across the
/// C boundary, or calls what only a kernel, Windows or the user's program
/// defines; code for another machine, or without the C headers; and what
/// makes no object of C++ (or writes files into the package).
pub const UNFIT: &str = "-flto* -ffat-lto-objects -fno-fat-lto-objects \
    -fsanitize* --coverage -fprofile-arcs -ftest-coverage -fprofile-generate* \
    -fprofile-instr-generate* -fcs-profile-generate* -fcoverage-mapping -fsplit-stack \
    -mabi=* -mrtd -mregparm=* -msseregparm -fcall-used-* -fcall-saved-* -fleading-underscore \
    -malign-double -freg-struct-return -fpcc-struct-return -fpack-struct* -fshort-enums \
    -fshort-wchar -m96bit-long-double -m128bit-long-double -mlong-double-* -mfloat-abi=* \
    -mindirect-branch=thunk-extern -mfunction-return=thunk-extern -mretpoline-external-thunk \
    -mstack-protector-guard* -mstack-arg-probe -mfentry-name=* -fno-implicit-templates \
    -mcmodel=kernel -march=* -mcpu=* -mgeneral-regs-only -mno-80387 -mno-fp-ret-in-387 \
    -nostdinc -nostdlibinc -x* -S -E -M -MM -fsyntax-only -emit-llvm -save-temps -save-temps=cwd";

/// Whether the host's compiler is cl, which cc finds; its objects link through link.exe.
const MSVC: bool = cfg!(target_env = "msvc");

/// The user's variables read as they are; `CXX` and `CXXFLAGS` are read under `names`.
pub const PLAIN: [&str; 4] =
    ["CC_FORCE_DISABLE", "CC_SHELL_ESCAPED_FLAGS", "CRATE_CC_NO_DEFAULTS", "RUSTC_WRAPPER"];

/// The compiler wrappers that cc knows in `CXX`; from `sccache` on, also in `RUSTC_WRAPPER`.
const WRAPPERS: [&str; 7] =
    ["ccache", "distcc", "icecc", "sccache", "cachepot", "buildcache", "kache"];

/// A reader of the environment: cargo's variables and the user's.
pub type Env<'a> = &'a dyn Fn(&str) -> Option<String>;

/// How a unit compiles, but for its files, and what the user is told of it.
pub struct Plan {
    /// The program and its arguments, up to the object's name.
    pub command: Vec<String>,
    /// The compiler as the user chose it: `CXX="g++"`, or cc's default.
    pub compiler: String,
    pub envs: Vec<(OsString, OsString)>,
    /// The user's flags left out, each with the variable that brought it, as
    /// `cargo build -vv` shows them; empty if none.
    pub left_out: String,
}

fn main() {
    let env = |name: &str| env::var(name).ok();
    // Asked now, read once the compilers run.
    let rustc = get(&env, "RUSTC");
    let version = Command::new(if rustc.is_empty() { "rustc" } else { &rustc })
        .arg("--version")
        .stdout(Stdio::piped())
        .spawn();
    let plan = match plan(&env) {
        Ok(plan) => plan,
        Err(message) => stop(&message),
    };
    if !plan.left_out.is_empty() {
        // For `cargo build -vv`: a warning on every build under a
        // distribution's flags would be noise.
        println!("{}", plan.left_out);
    }
    let jobs: usize = get(&env, "NUM_JOBS").parse().unwrap_or(1);
    let mut running: Vec<Child> = Vec::new();
    let mut objects = Vec::new();
    for unit in UNITS {
        // At most NUM_JOBS at once, the oldest awaited first.
        if running.len() >= jobs.max(1) {
            finish(running.remove(0), &plan);
        }
        let object =
            format!("{}/{}.{}", get(&env, "OUT_DIR"), unit, if MSVC { "obj" } else { "o" });
        let mut command = Command::new(&plan.command[0]);
        command.args(&plan.command[1..]).arg(format!(
            "-{}{}",
            if MSVC { "Fo" } else { "o" },
            object
        ));
        for (key, value) in &plan.envs {
            command.env(key, value);
        }
        command
            .arg(format!("core/units/{}.cpp", unit))
            .stdout(Stdio::piped())
            .stderr(Stdio::piped());
        match command.spawn() {
            Ok(child) => running.push(child),
            Err(error) => stop(&fill(NO_COMPILER, &[&plan.compiler, &error.to_string()])),
        }
        objects.push(object);
    }
    let mut version_text = String::new();
    if let Ok(mut child) = version {
        if let Some(mut out) = child.stdout.take() {
            let _ = out.read_to_string(&mut version_text);
        }
        let _ = child.wait();
    }
    probe_rustc(&version_text);
    for child in running {
        finish(child, &plan);
    }
    let triple = get(&env, "TARGET");
    for object in &objects {
        // No file reads as no object.
        let mut header = [0u8; 20];
        if let Ok(mut file) = fs::File::open(object) {
            let _ = file.read_exact(&mut header);
        }
        let produced = foreign_object(&header, &env);
        if !produced.is_empty() {
            let fix = &names("CXX", &triple)[1];
            stop(&fill(NOT_FOR_HOST, &[&plan.compiler, &produced, &triple, fix]));
        }
        println!("cargo:rustc-link-arg={}", object);
    }
    // Whatever a build missed shows at the proc macro's link, with the
    // symbol's name, rather than as a crate rustc cannot load. Linux only:
    // elsewhere a shared object may rightly leave the program's symbols open.
    if get(&env, "CARGO_CFG_TARGET_OS") == "linux" {
        println!("cargo:rustc-link-arg=-Wl,--no-undefined");
    }
    // On success alone: a failed build script reruns anyway, and its message
    // should end its output.
    println!("cargo:rerun-if-changed=build.rs");
    println!("cargo:rerun-if-changed=core");
    for name in variables(&triple) {
        println!("cargo:rerun-if-env-changed={}", name);
    }
}

/// A variable's value, empty if unset.
pub fn get(env: Env, name: &str) -> String {
    env(name).unwrap_or_default()
}

/// How the core compiles, from cargo's variables and the user's (`env`),
/// or the one line that says why it cannot.
pub fn plan(env: Env) -> Result<Plan, String> {
    let triple = get(env, "TARGET");
    if switch_on(env, "CC_FORCE_DISABLE") {
        return Err(fill(DISABLED, &[&format!("{:?}", get(env, "CC_FORCE_DISABLE"))]));
    }
    let sanitize = get(env, "CARGO_CFG_SANITIZE");
    if !sanitize.is_empty() {
        return Err(fill(SANITIZED, &[&sanitize, &triple]));
    }
    let (default, envs) = default_compiler(&get(env, "CARGO_CFG_TARGET_OS"))?;
    let mut command = Vec::new();
    let mut compiler = format!("the default `{}` (no CXX set)", default);
    // The user's words, each with its variable: CXX's after the compiler, then CXXFLAGS'.
    let mut words = Vec::new();
    // The first of CXX's names that is set, unless blank: a file's path
    // whole (it may hold spaces), else words.
    for name in names("CXX", &triple) {
        let value = match env(&name) {
            Some(value) => value.trim().to_string(),
            None => continue,
        };
        if Path::new(&value).is_file() {
            command.push(value.clone());
        } else {
            for word in value.split_whitespace() {
                match command.is_empty() {
                    true => command.push(word.to_string()),
                    false => words.push((word.to_string(), name.clone())),
                }
            }
        }
        if !value.is_empty() {
            compiler = format!("{}={:?}", name, value);
        }
        break;
    }
    if command.is_empty() {
        command.push(default);
    }
    let wrapper = get(env, "RUSTC_WRAPPER");
    let wrapped = !words.is_empty() && known(&WRAPPERS, &command[0]);
    if !wrapped && known(&WRAPPERS[3..], &wrapper) {
        command.insert(0, wrapper);
    }
    for name in names("CXXFLAGS", &triple).iter().rev() {
        let value = get(env, name);
        let split = match shell_words(&value) {
            Some(split) if switch_on(env, "CC_SHELL_ESCAPED_FLAGS") => split,
            None if switch_on(env, "CC_SHELL_ESCAPED_FLAGS") => {
                return Err(fill(UNCLOSED, &[name, &format!("{:?}", value), name]))
            }
            _ => value.split_ascii_whitespace().map(String::from).collect(),
        };
        for word in split {
            words.push((word, name.clone()));
        }
    }
    let mut left_out = String::new();
    let kept = keep(&words, &triple, &mut left_out);
    // The flags file's `first` lines (cc's defaults) before the user's flags, so that theirs win.
    let family = if MSVC { "msvc " } else { "gnu " };
    let mut last = Vec::new();
    for line in FLAGS.lines() {
        let first = line.strip_prefix("first ");
        let line = first.or_else(|| line.strip_prefix("quiet ")).unwrap_or(line);
        if let Some(flag) = line.strip_prefix(family) {
            match first {
                Some(_) if switch_on(env, "CRATE_CC_NO_DEFAULTS") => {}
                Some(_) => command.push(flag.to_string()),
                None => last.push(flag.to_string()),
            }
        }
    }
    command.extend(kept);
    command.extend(last);
    for flag in host_needs(env) {
        command.push(flag.to_string());
    }
    command.push("-c".into());
    Ok(Plan { command, compiler, envs, left_out })
}

/// Whether `word`'s file name, without extension, is one of `list`.
fn known(list: &[&str], word: &str) -> bool {
    let stem = Path::new(word).file_stem().and_then(|stem| stem.to_str()).unwrap_or("");
    list.contains(&stem)
}

/// The compiler that cc runs when no `CXX` is set, with the environment it
/// needs: on MSVC hosts cl, as cc finds it (its `cargo:` lines off: this
/// script prints what reruns it).
fn default_compiler(os: &str) -> Result<(String, Vec<(OsString, OsString)>), String> {
    #[cfg(target_env = "msvc")]
    return match cc::Build::new().cpp(true).cargo_metadata(false).try_get_compiler() {
        Ok(tool) => Ok((tool.path().to_string_lossy().into_owned(), tool.env().to_vec())),
        Err(error) => Err(fill(NO_COMPILER, &[os, &error.to_string()])),
    };
    #[cfg(not(target_env = "msvc"))]
    Ok((if matches!(os, "windows" | "solaris" | "illumos") { "g++" } else { "c++" }.into(), vec![]))
}

/// The names under which cc reads `base` for the host `triple`, most specific first.
pub fn names(base: &str, triple: &str) -> [String; 4] {
    let underscored = triple.replace('-', "_").replace('.', "_");
    let host = format!("HOST_{}", base);
    [format!("{}_{}", base, triple), format!("{}_{}", base, underscored), host, base.into()]
}

/// Every variable of the user's that this script reads: a change of one reruns it.
pub fn variables(triple: &str) -> Vec<String> {
    let mut all = names("CXX", triple).to_vec();
    all.extend_from_slice(&names("CXXFLAGS", triple));
    for name in PLAIN {
        all.push(name.to_string());
    }
    all
}

/// Whether a `CC_*` switch is on, as cc reads it: set, and not empty, `0`, `no` or `false`.
pub fn switch_on(env: Env, name: &str) -> bool {
    env(name).is_some() && !matches!(get(env, name).as_str(), "" | "0" | "no" | "false")
}

/// The words of `text` as `sh` reads them (quotes, backslashes); None if a quote stays open.
pub fn shell_words(text: &str) -> Option<Vec<String>> {
    let (mut words, mut word, mut quote) = (Vec::new(), None::<String>, None);
    let mut chars = text.chars();
    while let Some(c) = chars.next() {
        if quote.is_none() && c.is_whitespace() {
            words.extend(word.take());
            continue;
        }
        let current = word.get_or_insert_with(String::new);
        match (quote, c) {
            (None, '\'' | '"') => quote = Some(c),
            (Some(open), c) if c == open => quote = None,
            (Some('\''), c) => current.push(c),
            // Within double quotes a backslash escapes only these.
            (_, '\\') => match chars.next()? {
                c if quote.is_none() || "\"\\$`".contains(c) => current.push(c),
                c => current.extend(['\\', c]),
            },
            (_, c) => current.push(c),
        }
    }
    words.extend(word);
    quote.map_or(Some(words), |_| None)
}

/// Which of the user's words (each with its variable) the core's compile
/// keeps; those it leaves out, the unfit ones and those asking for a target
/// other than `triple` (`--target=T`, `-target T`), are named in `left_out`.
pub fn keep(words: &[(String, String)], triple: &str, left_out: &mut String) -> Vec<String> {
    let mut kept = Vec::new();
    let mut at = 0;
    while at < words.len() {
        let word = words[at].0.as_str();
        let (mut left, mut width) = (false, 1);
        if let Some(target) = word.strip_prefix("--target=") {
            left = target != triple;
        } else if word == "-target" || word == "-x" {
            // `-x LANG`: the language of the files that follow, and the core's is C++.
            width = 2;
            left = word == "-x" || at + 1 == words.len() || words[at + 1].0 != triple;
        } else {
            for pattern in UNFIT.split_whitespace() {
                left |= match pattern.strip_suffix('*') {
                    Some(prefix) => word.starts_with(prefix),
                    None => word == pattern,
                };
            }
        }
        for (word, name) in &words[at..words.len().min(at + width)] {
            if !left {
                kept.push(word.clone());
            } else if left_out.is_empty() {
                *left_out = format!("{} {} ({})", LEFT_OUT, word, name);
            } else {
                *left_out += &format!(" {} ({})", word, name);
            }
        }
        at += width;
    }
    kept
}

/// What the host needs of the core, given last so that it wins: cl the C
/// runtime that Rust links; GNU drivers position-independent code for a
/// shared object (all code is so on Windows), and the word size where cc gives one.
pub fn host_needs(env: Env) -> Vec<&'static str> {
    let mut needs = Vec::new();
    if MSVC {
        let features = get(env, "CARGO_CFG_TARGET_FEATURE");
        needs.push(if features.contains("crt-static") { "-MT" } else { "-MD" });
        return needs;
    }
    if get(env, "CARGO_CFG_TARGET_OS") != "windows" {
        needs.push("-fPIC");
    }
    match (
        get(env, "CARGO_CFG_TARGET_ARCH").as_str(),
        get(env, "CARGO_CFG_TARGET_POINTER_WIDTH").as_str(),
    ) {
        ("x86", _) => needs.push("-m32"),
        ("x86_64", "32") => needs.push("-mx32"),
        ("x86_64" | "powerpc64", _) => needs.push("-m64"),
        _ => {}
    }
    needs
}

/// Each host architecture's machine number in ELF, COFF and Mach-O objects (0: none).
pub const MACHINES: [(&str, [u32; 3]); 8] = [
    ("x86_64", [62, 0x8664, 0x0100_0007]),
    ("x86", [3, 0x14c, 7]),
    ("aarch64", [183, 0xaa64, 0x0100_000c]),
    ("arm", [40, 0x1c4, 12]),
    ("riscv64", [243, 0x5064, 0]),
    ("powerpc64", [21, 0, 0]),
    ("s390x", [22, 0, 0]),
    ("loongarch64", [258, 0x6264, 0]),
];

/// What a file is, in words, from its first 20 bytes, unless it is an object
/// that the host (cargo's `CARGO_CFG_TARGET_*` in `env`) loads, or the host
/// is not known here: then empty.
pub fn foreign_object(header: &[u8; 20], env: Env) -> String {
    let arch = get(env, "CARGO_CFG_TARGET_ARCH");
    let os = get(env, "CARGO_CFG_TARGET_OS");
    let little = u32::from(header[18]) | u32::from(header[19]) << 8;
    // Format (0 ELF, 1 COFF, 2 Mach-O), ELF class (1: 32 bits, 2: 64), big-endian, machine.
    let found = match header[..4] {
        [0x7f, b'E', b'L', b'F'] if header[5] == 2 => {
            (0, header[4], true, little.swap_bytes() >> 16)
        }
        [0x7f, b'E', b'L', b'F'] => (0, header[4], false, little),
        [0xcf | 0xce, 0xfa, 0xed, 0xfe] => {
            (2, 0, false, u32::from_le_bytes([header[4], header[5], header[6], header[7]]))
        }
        // A universal Mach-O file holds one object per machine; a bigobj or
        // /GL object names its machine elsewhere, and link.exe reads it.
        [0xca, 0xfe, 0xba, 0xbe] | [0, 0, 0xff, 0xff] => return String::new(),
        _ => (1, 0, false, u32::from(header[0]) | u32::from(header[1]) << 8),
    };
    let class = if get(env, "CARGO_CFG_TARGET_POINTER_WIDTH") == "32" { 1 } else { 2 };
    let big = get(env, "CARGO_CFG_TARGET_ENDIAN") == "big";
    let unix = os != "aix" && get(env, "CARGO_CFG_TARGET_FAMILY").contains("unix");
    let (mut expected, mut name) = (None, format!("machine {:#x}", found.3));
    for (arch_name, numbers) in MACHINES {
        if arch_name == arch {
            expected = match os.as_str() {
                "windows" => Some((1, 0, false, numbers[1])),
                "macos" => Some((2, 0, false, numbers[2])),
                // AIX writes XCOFF.
                _ if unix => Some((0, class, big, numbers[0])),
                _ => None,
            };
        }
        if found.3 != 0 && numbers[found.0] == found.3 {
            name = arch_name.to_string();
        }
    }
    match expected {
        None => String::new(),
        Some(expected) if found == expected => String::new(),
        Some(_) if found.0 == 0 => format!("a {}-bit ELF object for {}", found.1 * 32, name),
        Some(_) if found.0 == 1 && name.starts_with("machine") => NO_OBJECT.into(),
        Some(_) => format!("a {} object for {}", ["ELF", "COFF", "Mach-O"][found.0], name),
    }
}

/// Waits for a compile and passes on what the compiler said (seen with
/// `cargo build -vv`); stops with the crate's message, last, if it failed.
fn finish(child: Child, plan: &Plan) {
    let why = match child.wait_with_output() {
        Ok(output) => {
            let _ = std::io::stderr().write_all(&output.stdout);
            let _ = std::io::stderr().write_all(&output.stderr);
            if output.status.success() {
                return;
            }
            output.status.to_string()
        }
        Err(error) => error.to_string(),
    };
    stop(&fill(FAILED, &[&why, &plan.compiler]));
}

fn stop(message: &str) -> ! {
    eprintln!("error: {}", message);
    process::exit(1);
}

// What the build says, each `{}` filled in turn by `fill`; each names the
// variable that chose what it blames, and the fix.
pub const NO_COMPILER: &str = "all-tuples needs a C++17 compiler to build its core, and none \
    was found: {} could not be run ({}). Install one (g++, clang++), or set CXX to its path.";
pub const FAILED: &str = "all-tuples: compiling the C++ core failed ({}); the compiler, {}, \
    printed why above.";
pub const DISABLED: &str = "all-tuples: CC_FORCE_DISABLE={} forbids running a C or C++ \
    compiler, and this crate's core is C++. Unset it, or set it to 0, to build all-tuples.";
pub const SANITIZED: &str = "all-tuples: RUSTFLAGS builds this proc macro with the sanitizer {}, \
    and rustc cannot load it so. Pass --target {} to cargo: RUSTFLAGS then skips proc macros.";
pub const UNCLOSED: &str = "all-tuples: {}={} leaves a quote open, read as shell words since \
    CC_SHELL_ESCAPED_FLAGS is set. Close the quote in {}, or unset CC_SHELL_ESCAPED_FLAGS.";
pub const NOT_FOR_HOST: &str = "all-tuples: {} compiled the C++ core into {}, but a proc macro \
    runs on this machine ({}). Set HOST_CXX (or {}) to a C++ compiler for this machine; a \
    CXX for the target can stay.";
pub const LEFT_OUT: &str = "all-tuples: left out of the core's compile, which rustc loads:";
pub const NO_OBJECT: &str = "something that is not an object file";

/// `template` with each `{}` replaced by the next of `values`.
pub fn fill(template: &str, values: &[&str]) -> String {
    let mut text = template.to_string();
    for value in values {
        text = text.replacen("{}", value, 1);
    }
    text
}

/// The cfgs for this rustc (`rustc 1.MINOR.PATCH ...`): span locations
/// (`Span::line`, `Span::column`) are stable from Rust 1.88 on, but a 1.88
/// nightly may predate that; cargo before 1.80 warns about check-cfg lines
/// instead of reading them. docs.rs sets `docsrs`; a documented crate may set
/// `docsrs_dep` for its dependencies.
fn probe_rustc(version: &str) {
    let minor = version.strip_prefix("rustc 1.").unwrap_or("").split('.').next().unwrap_or("");
    let minor: u32 = minor.parse().unwrap_or(0);
    if minor >= 80 {
        for cfg in ["span_location", "docsrs", "docsrs_dep"] {
            println!("cargo:rustc-check-cfg=cfg({})", cfg);
        }
    }
    if minor > 88 || (minor == 88 && !version.contains("-nightly")) {
        println!("cargo:rustc-cfg=span_location");
    }
}
