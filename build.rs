//! Compiles the C++17 core (`core/`) for the proc macro: two fixed units,
//! whose objects go straight to the linker.
//!
//! The compiler and its flags are read as cc 1.4.2 reads them, but for the
//! differences that CONTRIBUTING.md's table gives with their reasons; cc
//! itself is asked only on MSVC hosts, where it finds cl and its environment.
//! Written in plain loops, with few closures, iterator adapters or string
//! searches: this script compiles before anything of the crate, on the
//! critical path of every clean build, and each generic instance it makes
//! costs that compile. tests/build_script.rs tests its decisions, its texts
//! and what reruns it.

use std::io::{self, Write};
use std::process::{self, Child, Command, Stdio};
use std::{env, ffi::OsStr, fs, path::Path};

/// The core's own flags, a line each, and the user's flags it cannot take (`unfit`).
pub const FLAGS: &str = include_str!("core/core.flags");

/// The core's translation units, `core/units/NAME.cpp`, each including its share of the core.
pub const UNITS: [&str; 2] = ["a", "b"];

/// Whether the host's compiler is cl, which cc finds; its objects link through link.exe.
const MSVC: bool = cfg!(target_env = "msvc");

/// The compiler's flag that names an object, an object's extension, and
/// the compiler's family in the flags file.
const OBJECT: (&str, &str, &str) = if MSVC { ("-Fo", "obj", "msvc ") } else { ("-o", "o", "gnu ") };

/// The user's variables read as they are, a space between two; `CXX` and
/// `CXXFLAGS` are read under `names`.
pub const PLAIN: &str = "CC_FORCE_DISABLE CC_KNOWN_WRAPPER_CUSTOM CC_SHELL_ESCAPED_FLAGS \
    CRATE_CC_NO_DEFAULTS RUSTC_WRAPPER";

/// The compiler wrappers that cc knows in `CXX`; from `sccache` on, also in `RUSTC_WRAPPER`.
const WRAPPERS: [&str; 7] =
    ["ccache", "distcc", "icecc", "sccache", "cachepot", "buildcache", "kache"];

/// A reader of the environment, cargo's variables and the user's: a
/// variable's value, None if unset; as cc reads them, what is not UTF-8 is
/// replaced by U+FFFD.
pub type Env<'a> = &'a dyn Fn(&str) -> Option<String>;

/// How a unit compiles, but for its files, and what the user is told of it.
pub struct Plan {
    /// The program and its arguments, up to the object's name.
    pub command: Vec<String>,
    /// How many words of `command` run the compiler: 2 with a wrapper, else 1.
    pub runs: usize,
    /// The user's words, each with its variable: `CXX`'s, then `CXXFLAGS`'.
    pub words: Vec<(String, String)>,
    /// The compiler as the user chose it: `CXX="g++"`, or cc's default.
    pub compiler: String,
    /// The user's flags left out, each with the variable that brought it, as
    /// `cargo build -vv` shows them; empty if none.
    pub left_out: String,
    /// What the build says if the objects are for another machine.
    pub foreign: String,
}

fn main() {
    let env = |name: &str| env::var_os(name).map(|value| value.to_string_lossy().into_owned());
    // Asked now, read once the compilers run.
    let rustc = env::var_os("RUSTC").unwrap_or_else(|| "rustc".into());
    let version = Command::new(rustc).arg("--version").stdout(Stdio::piped()).spawn();
    let plan = plan(&env).unwrap_or_else(|message| stop(&message));
    // For `cargo build -vv` (empty if nothing): a warning on every build
    // under a distribution's flags would be noise.
    println!("{}", plan.left_out);
    let (jobs, out_dir) = (number(&var(&env, "NUM_JOBS")), var(&env, "OUT_DIR"));
    let (mut running, mut objects) = (Vec::new(), Vec::new());
    for unit in UNITS {
        // Side by side unless NUM_JOBS is 1.
        if jobs == 1 {
            finish(running.pop(), &plan);
        }
        let object = format!("{}/{}.{}", out_dir, unit, OBJECT.1);
        let mut command = Command::new(&plan.command[0]);
        command.args(&plan.command[1..]).arg(format!("{}{}", OBJECT.0, object));
        command.arg(format!("core/units/{}.cpp", unit)).stdout(Stdio::piped());
        match command.stderr(Stdio::piped()).spawn() {
            Ok(child) => running.push(child),
            Err(error) => stop(&fill(NO_COMPILER, &[&plan.compiler, &error.to_string()])),
        }
        objects.push(object);
    }
    probe_rustc(version);
    for child in running {
        finish(Some(child), &plan);
    }
    for object in &objects {
        if !own_object(&fs::read(object).unwrap_or_default(), &env) {
            stop(&plan.foreign);
        }
        println!("cargo:rustc-link-arg={}", object);
    }
    // Whatever a build missed shows at the proc macro's link, with the
    // symbol's name, rather than as a crate rustc cannot load. Linux only:
    // elsewhere a shared object may rightly leave the program's symbols open.
    if var(&env, "CARGO_CFG_TARGET_OS") == "linux" {
        println!("cargo:rustc-link-arg=-Wl,--no-undefined");
    }
    // On success alone: a failed build script reruns anyway, and its message
    // should end its output.
    println!("cargo:rerun-if-changed=build.rs\ncargo:rerun-if-changed=core");
    for name in variables(&var(&env, "TARGET")) {
        println!("cargo:rerun-if-env-changed={}", name);
    }
}

/// How the core compiles, from cargo's variables and the user's (`env`),
/// or the one line that says why it cannot.
pub fn plan(env: Env) -> Result<Plan, String> {
    let (triple, sanitize) = (var(env, "TARGET"), var(env, "CARGO_CFG_SANITIZE"));
    if switch_on(env, "CC_FORCE_DISABLE") {
        return Err(fill(DISABLED, &[&format!("{:?}", var(env, "CC_FORCE_DISABLE"))]));
    } else if !sanitize.is_empty() {
        return Err(fill(SANITIZED, &[&sanitize, &triple]));
    }
    let default = default_compiler(&var(env, "CARGO_CFG_TARGET_OS"))?;
    // The first of CXX's names that is set, even if blank (then the default), as cc takes it.
    let (mut name, mut value) = (String::new(), String::new());
    let mut compiler = format!("the default `{}`", default);
    for each in names("CXX", &triple).iter() {
        if let Some(set) = env(each) {
            (name, value) = (each.clone(), set.trim().to_string());
            compiler = format!("{}={:?}", name, value);
            break;
        }
    }
    // An existing path whole (it may hold spaces), else words: a known
    // wrapper, the compiler, then words that follow the compiler.
    let mut command = split_words(&value, false, char::is_whitespace).unwrap_or_default();
    if command.is_empty() || Path::new(&value).exists() {
        command = vec![if value.is_empty() { default.clone() } else { value.clone() }];
    }
    let (first, custom) = (stem(&command[0]), env("CC_KNOWN_WRAPPER_CUSTOM"));
    let known = WRAPPERS.contains(&first) || custom.as_deref() == Some(first);
    let runs = 1 + (command.len() > 1 && known) as usize;
    let mut words = Vec::new();
    for word in command.split_off(runs) {
        words.push((word, name.clone()));
    }
    // A caching RUSTC_WRAPPER wraps the compiler too, unless CXX names a wrapper.
    let wrapper = var(env, "RUSTC_WRAPPER");
    if runs == 1 && WRAPPERS[3..].contains(&stem(&wrapper)) {
        command.insert(0, wrapper);
    }
    let (runs, cxx_words) = (command.len(), words.len());
    let shell = switch_on(env, "CC_SHELL_ESCAPED_FLAGS");
    for name in names("CXXFLAGS", &triple).iter().rev() {
        let value = var(env, name);
        let unsplit = |cause| fill(UNSPLIT, &[name, &format!("{:?}", value), cause, name]);
        for word in split_words(&value, shell, |c| c.is_ascii_whitespace()).map_err(unsplit)? {
            words.push((word, name.clone()));
        }
    }
    // CXX's words after the compiler, then cc's defaults (the flags file's
    // `first` lines), then CXXFLAGS', so that the user's win; the core's own last.
    let mut left_out = String::new();
    command.extend(keep(&words[..cxx_words], &triple, &mut left_out));
    let mut last = Vec::new();
    for line in FLAGS.lines() {
        let first = line.strip_prefix("first ");
        let line = first.unwrap_or(line);
        match line.strip_prefix("quiet ").unwrap_or(line).strip_prefix(OBJECT.2) {
            Some(flag) if first.is_none() => last.push(flag.to_string()),
            Some(flag) if !switch_on(env, "CRATE_CC_NO_DEFAULTS") => command.push(flag.to_string()),
            _ => {}
        }
    }
    command.extend(keep(&words[cxx_words..], &triple, &mut left_out));
    command.extend(last);
    command.extend(["-I".into(), "core".into()]);
    command.extend(host_needs(env));
    // A clang for another machine, told the host's triple as cc tells it,
    // compiles for this one (Rust's riscv64gc is LLVM's riscv64).
    let clang = stem(&command[runs - 1]).split('-').any(|part| part.starts_with("clang"));
    if clang && var(env, "CARGO_CFG_TARGET_OS") == "linux" {
        let (arch, rest) =
            triple.strip_prefix("riscv64gc").map_or(("", &*triple), |r| ("riscv64", r));
        command.push(format!("--target={}{}", arch, rest));
    }
    command.push("-c".into());
    // The variable to mend: the one that chose, but CXX, which may well be meant for the target.
    let fix = if matches!(name.as_str(), "" | "CXX") { "HOST_CXX" } else { &name };
    let foreign = fill(NOT_FOR_HOST, &[&compiler, &triple, fix]);
    Ok(Plan { command, runs, words, compiler, left_out, foreign })
}

/// The compiler that cc runs when no `CXX` is set: on MSVC hosts cl, as cc
/// finds it, whose environment the compiles then inherit (cc's `cargo:`
/// lines off: this script prints what reruns it).
fn default_compiler(os: &str) -> Result<String, String> {
    #[cfg(target_env = "msvc")]
    return match cc::Build::new().cpp(true).cargo_metadata(false).try_get_compiler() {
        Ok(tool) => {
            tool.env().iter().for_each(|(key, value)| env::set_var(key, value));
            Ok(tool.path().display().to_string())
        }
        Err(error) => Err(fill(NO_COMPILER, &[&format!("`cl` ({})", os), &error.to_string()])),
    };
    #[cfg(not(target_env = "msvc"))]
    Ok(if matches!(os, "windows" | "solaris" | "illumos") { "g++" } else { "c++" }.into())
}

/// The names under which cc reads `base` for the host `triple`, most specific first.
pub fn names(base: &str, triple: &str) -> [String; 4] {
    // The triple flattened as cc flattens it: each `-` and `.` an underscore.
    let mut flat = String::new();
    for c in triple.chars() {
        flat.push(if c == '-' || c == '.' { '_' } else { c });
    }
    let host = format!("HOST_{}", base);
    [format!("{}_{}", base, triple), format!("{}_{}", base, flat), host, base.into()]
}

/// Every variable of the user's that this script reads: a change of one reruns it.
pub fn variables(triple: &str) -> Vec<String> {
    let mut all = names("CXX", triple).to_vec();
    all.extend_from_slice(&names("CXXFLAGS", triple));
    all.extend(PLAIN.split(' ').map(String::from));
    all
}

/// Whether a `CC_*` switch is on, as cc reads it: set, and not empty, `0`, `no` or `false`.
pub fn switch_on(env: Env, name: &str) -> bool {
    !matches!(env(name).as_deref(), None | Some("" | "0" | "no" | "false"))
}

/// A variable's value, empty if unset.
fn var(env: Env, name: &str) -> String {
    env(name).unwrap_or_default()
}

/// A word's file name without its extension, as cc matches wrappers.
fn stem(word: &str) -> &str {
    Path::new(word).file_stem().and_then(OsStr::to_str).unwrap_or("")
}

/// The words of `text`, split where `blank`, or as `sh` reads them if
/// `shell` (quotes, backslashes, comments); else why they cannot be.
pub fn split_words(text: &str, shell: bool, blank: fn(char) -> bool) -> Result<Vec<String>, &str> {
    let (mut words, mut word, mut quote) = (Vec::new(), None::<String>, None);
    let mut chars = text.chars();
    while let Some(c) = chars.next() {
        let blank = if shell { matches!(c, ' ' | '\t' | '\n') } else { blank(c) };
        match (quote, c) {
            (None, _) if blank => words.extend(word.take()),
            _ if !shell => word.get_or_insert_with(String::new).push(c),
            // A comment runs to the end of its line.
            (None, '#') if word.is_none() => while chars.next().map_or(false, |c| c != '\n') {},
            (None, '\'' | '"') => {
                word.get_or_insert_with(String::new);
                quote = Some(c);
            }
            (Some(open), c) if c == open => quote = None,
            (Some('\''), c) => word.get_or_insert_with(String::new).push(c),
            // A backslash-newline is nothing; within double quotes a backslash escapes only these.
            (_, '\\') => match (chars.next(), quote) {
                (None, _) => return Err(if quote.is_none() { LONE_BACKSLASH } else { OPEN_QUOTE }),
                (Some('\n'), _) => {}
                (Some(c @ ('"' | '\\' | '$' | '`')), _) | (Some(c), None) => {
                    word.get_or_insert_with(String::new).push(c)
                }
                (Some(c), _) => *word.get_or_insert_with(String::new) += &format!("\\{}", c),
            },
            (_, c) => word.get_or_insert_with(String::new).push(c),
        }
    }
    words.extend(word);
    quote.map_or(Ok(words), |_| Err(OPEN_QUOTE))
}

/// Which of the user's words (each with its variable) the core's compile
/// keeps; those it leaves out, the unfit ones and those asking for a target
/// other than `triple` (`--target=T`, `-target T`), are named in `left_out`.
pub fn keep(words: &[(String, String)], triple: &str, left_out: &mut String) -> Vec<String> {
    let (mut kept, mut with_previous) = (Vec::new(), false);
    for (at, (word, name)) in words.iter().enumerate() {
        let next = if at + 1 < words.len() { words[at + 1].0.as_str() } else { "" };
        let asked = if word == "-target" { next } else { triple };
        let left = with_previous
            || word.strip_prefix("--target=").unwrap_or(asked) != triple
            || unfit(word);
        // `-target T`, and `-x LANG`: the core's language is C++.
        with_previous = left && !with_previous && (word == "-target" || word == "-x");
        let head = if left_out.is_empty() { LEFT_OUT } else { "" };
        match left {
            false => kept.push(word.clone()),
            true => *left_out += &format!("{} {} ({})", head, word, name),
        }
    }
    kept
}

/// Whether `flag` matches one of the flags file's `unfit` lines.
pub fn unfit(flag: &str) -> bool {
    for line in FLAGS.lines() {
        let pattern = line.strip_prefix("unfit ").unwrap_or("\n");
        let prefix = pattern.strip_suffix('*');
        if pattern == flag || prefix.map_or(false, |prefix| flag.starts_with(prefix)) {
            return true;
        }
    }
    false
}

/// What the host needs of the core, given last so that it wins: cl the C
/// runtime that Rust links; GNU drivers position-independent code for a
/// shared object (all code is so on Windows), and the word size where cc gives one.
pub fn host_needs(env: Env) -> Vec<String> {
    if MSVC {
        let static_crt = var(env, "CARGO_CFG_TARGET_FEATURE").split(',').any(|f| f == "crt-static");
        return vec![if static_crt { "-MT" } else { "-MD" }.into()];
    }
    let mut needs = Vec::new();
    if var(env, "CARGO_CFG_TARGET_OS") != "windows" {
        needs.push("-fPIC".into());
    }
    match (&*var(env, "CARGO_CFG_TARGET_ARCH"), var(env, "CARGO_CFG_TARGET_POINTER_WIDTH") == "32")
    {
        ("x86", _) => needs.push("-m32".into()),
        ("x86_64", true) => needs.push("-mx32".into()),
        ("x86_64" | "powerpc64", _) => needs.push("-m64".into()),
        _ => {}
    }
    needs
}

/// Each host architecture's machine number in ELF and in COFF objects (0: none).
pub const MACHINES: [(&str, u32, u32); 8] = [
    ("x86_64", 62, 0x8664),
    ("x86", 3, 0x14c),
    ("aarch64", 183, 0xaa64),
    ("arm", 40, 0x1c4),
    ("riscv64", 243, 0x5064),
    ("powerpc64", 21, 0),
    ("s390x", 22, 0),
    ("loongarch64", 258, 0x6264),
];

/// Whether `file` is an object that the host (cargo's `CARGO_CFG_TARGET_*`
/// in `env`) loads: ELF of its word size, byte order and machine, or on
/// Windows COFF of its machine; true where the host or its format (Mach-O,
/// XCOFF) is not read here.
pub fn own_object(file: &[u8], env: Env) -> bool {
    let byte = |at: usize| u32::from(file.get(at).copied().unwrap_or(0));
    let (os, big) = (var(env, "CARGO_CFG_TARGET_OS"), var(env, "CARGO_CFG_TARGET_ENDIAN") == "big");
    let wide = var(env, "CARGO_CFG_TARGET_POINTER_WIDTH") != "32";
    for (arch, elf, coff) in MACHINES {
        if arch != var(env, "CARGO_CFG_TARGET_ARCH") || matches!(os.as_str(), "macos" | "aix") {
            continue;
        } else if os == "windows" {
            // A bigobj or /GL object names its machine further in, and link.exe reads it.
            return byte(0) | byte(1) << 8 == coff || file.starts_with(&[0, 0, 0xff, 0xff]);
        }
        let machine = if big { byte(18) << 8 | byte(19) } else { byte(19) << 8 | byte(18) };
        return file.starts_with(&[0x7f, b'E', b'L', b'F', 1 + wide as u8, 1 + big as u8])
            && machine == elf;
    }
    true
}

/// Waits for a compile and passes on what the compiler said (seen with
/// `cargo build -vv`); stops with the crate's message, last, if it failed.
fn finish(child: Option<Child>, plan: &Plan) {
    let output = match child.map(Child::wait_with_output) {
        None => return,
        Some(Ok(output)) => output,
        Some(Err(error)) => stop(&fill(FAILED, &[&error.to_string(), &plan.compiler])),
    };
    let _ = io::stderr().write_all(&output.stdout).and(io::stderr().write_all(&output.stderr));
    let status = output.status.to_string();
    match output.status.code() {
        Some(0) => {}
        // What a shell or an emulator answers for a program that it cannot find.
        Some(127) => stop(&fill(NO_COMPILER, &[&plan.compiler, &status])),
        _ => stop(&fill(FAILED, &[&status, &plan.compiler])),
    }
}

fn stop(message: &str) -> ! {
    eprintln!("error: {}", message);
    process::exit(1);
}

// What the build says, each `{}` filled in turn by `fill`; each names the
// variable that chose what it blames, and the fix.
pub const NO_COMPILER: &str = "all-tuples needs a C++17 compiler to build its core, and none \
    was found: {} could not be run ({}). Install one (g++ on Debian, Ubuntu, Alpine; gcc-c++ on \
    Fedora; `xcode-select --install` on macOS; on Windows, the C++ workload of the Visual Studio \
    Build Tools), or set CXX to its path.";
pub const FAILED: &str = "all-tuples: the C++ core did not compile ({}) with {}: see above.";
pub const DISABLED: &str = "all-tuples: CC_FORCE_DISABLE={} forbids running a C or C++ \
    compiler, and this crate's core is C++. Unset it, or set it to 0, to build all-tuples.";
pub const SANITIZED: &str = "all-tuples: RUSTFLAGS builds this proc macro with the sanitizer {}, \
    and rustc cannot load it so. Pass --target {} to cargo: RUSTFLAGS then skips proc macros.";
pub const UNSPLIT: &str = "all-tuples: {}={} {}, read as shell words since \
    CC_SHELL_ESCAPED_FLAGS is set. Correct {}, or unset CC_SHELL_ESCAPED_FLAGS.";
pub const OPEN_QUOTE: &str = "leaves a quote open";
pub const LONE_BACKSLASH: &str = "ends in a backslash that escapes nothing";
pub const NOT_FOR_HOST: &str = "all-tuples: {} compiled the C++ core for another machine than \
    this one ({}), where proc macros run. Set {} to a compiler for it.";
pub const LEFT_OUT: &str = "all-tuples: left out of the core's compile, which rustc loads:";

/// `template` with each `{}` replaced by the next of `values`.
pub fn fill(template: &str, values: &[&str]) -> String {
    let mut pieces = template.split('{');
    let mut text = pieces.next().unwrap_or("").to_string();
    for value in values {
        text = text + value + pieces.next().unwrap_or("}").get(1..).unwrap_or("");
    }
    text
}

/// The cfgs for the rustc that prints its version (`rustc 1.MINOR.PATCH ...`)
/// in `rustc`: span locations (`Span::line`, `Span::column`) are stable from
/// Rust 1.88 on, but a 1.88
/// nightly may predate that; cargo before 1.80 warns about check-cfg lines
/// instead of reading them. docs.rs sets `docsrs`; a documented crate may set
/// `docsrs_dep` for its dependencies.
fn probe_rustc(rustc: std::io::Result<Child>) {
    let output = rustc.and_then(Child::wait_with_output).map(|output| output.stdout);
    let version = String::from_utf8(output.unwrap_or_default()).unwrap_or_default();
    let minor = number(version.strip_prefix("rustc 1.").unwrap_or(""));
    if minor >= 80 {
        println!("cargo:rustc-check-cfg=cfg(span_location, docsrs, docsrs_dep)");
    }
    let nightly = version.split(' ').nth(1).unwrap_or("").ends_with("-nightly");
    if minor > 88 || (minor == 88 && !nightly) {
        println!("cargo:rustc-cfg=span_location");
    }
}

/// The number that `text` starts with, up to a dot; 1 if none.
fn number(text: &str) -> u32 {
    text.split('.').next().unwrap_or("").parse().unwrap_or(1)
}
