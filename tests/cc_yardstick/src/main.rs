//! Asks cc 1.4.2 for its C++ compiler in each environment of `CASES` and sets
//! it beside what the build script runs there. A difference must be a row of
//! CONTRIBUTING.md's "Differences from cc" that the case names by its key,
//! and a key the case names must show. Cases run one after another: the
//! environment is the process's.

#[allow(dead_code)]
#[path = "../../../build.rs"]
mod build_script;

use std::collections::BTreeSet;
use std::ffi::OsStr;
use std::os::unix::ffi::OsStrExt;
use std::path::{Path, PathBuf};
use std::{env, fs, process, time::Instant};

/// The host: cargo gives a proc macro's build script these on x86-64 Linux.
const HOST: &str = "x86_64-unknown-linux-gnu";
const CARGO: [(&str, &str); 16] = [
    ("TARGET", HOST),
    ("HOST", HOST),
    ("OPT_LEVEL", "0"),
    ("DEBUG", "false"),
    ("PROFILE", "debug"),
    ("NUM_JOBS", "2"),
    ("RUSTC", "rustc"),
    ("CARGO_ENCODED_RUSTFLAGS", ""),
    ("CARGO_CFG_TARGET_ARCH", "x86_64"),
    ("CARGO_CFG_TARGET_OS", "linux"),
    ("CARGO_CFG_TARGET_FAMILY", "unix"),
    ("CARGO_CFG_TARGET_ENV", "gnu"),
    ("CARGO_CFG_TARGET_VENDOR", "unknown"),
    ("CARGO_CFG_TARGET_POINTER_WIDTH", "64"),
    ("CARGO_CFG_TARGET_ENDIAN", "little"),
    ("CARGO_CFG_TARGET_FEATURE", "fxsr,sse,sse2"),
];

/// What the cases keep of the caller's environment; every other variable is
/// removed before each case, those that either side reads among them.
const KEPT: [&str; 3] = ["PATH", "HOME", "TMPDIR"];

/// A case: its name, its variables (`{tmp}` is the scratch folder), and the
/// keys of the rows it differs on.
type Case = (&'static str, &'static [(&'static str, &'static [u8])], &'static [&'static str]);

/// What is compared, each with the rows that may explain a difference in it.
const KINDS: [(&str, &[&str]); 12] = [
    ("program", &["rustflags"]),
    ("wrapper", &[]),
    ("words", &["shell-newline"]),
    ("stop", &["shell-stop", "sanitizer"]),
    ("target", &["unfit", "clang-name", "host-last", "rustflags"]),
    ("debug flags", &["debug"]),
    ("rustflags flags", &["rustflags"]),
    ("left out", &["unfit"]),
    ("placement", &[]),
    ("left-out line", &[]),
    ("defaults", &["opt-level"]),
    ("build script reads DEBUG or RUSTFLAGS", &[]),
];

const CASES: &[Case] = &[
    ("the default", &[], &[]),
    ("CXX", &[("CXX", b"g++")], &[]),
    ("CXX clang++", &[("CXX", b"clang++")], &[]),
    (
        "CXX_<triple> with hyphens",
        &[("CXX_x86_64-unknown-linux-gnu", b"clang++"), ("CXX", b"g++")],
        &[],
    ),
    (
        "CXX_<triple> with underscores",
        &[("CXX_x86_64_unknown_linux_gnu", b"clang++"), ("CXX", b"g++")],
        &[],
    ),
    (
        "CXX_<triple>: hyphens before underscores",
        &[("CXX_x86_64-unknown-linux-gnu", b"g++"), ("CXX_x86_64_unknown_linux_gnu", b"clang++")],
        &[],
    ),
    ("HOST_CXX before CXX", &[("HOST_CXX", b"clang++"), ("CXX", b"g++")], &[]),
    (
        "CXX_<triple> before HOST_CXX",
        &[("CXX_x86_64_unknown_linux_gnu", b"g++"), ("HOST_CXX", b"clang++")],
        &[],
    ),
    ("an empty HOST_CXX hides CXX", &[("HOST_CXX", b""), ("CXX", b"clang++")], &[]),
    ("a blank HOST_CXX hides CXX", &[("HOST_CXX", b" \t"), ("CXX", b"clang++")], &[]),
    ("an empty CXX", &[("CXX", b"")], &[]),
    (
        "an empty CXX_<triple> hides HOST_CXX",
        &[("CXX_x86_64-unknown-linux-gnu", b""), ("HOST_CXX", b"clang++")],
        &[],
    ),
    ("CXX with spaces around", &[("CXX", b"  g++ ")], &[]),
    ("CXXFLAGS", &[("CXXFLAGS", b"-DA -DB")], &[]),
    ("HOST_CXXFLAGS", &[("HOST_CXXFLAGS", b"-DA")], &[]),
    ("CXXFLAGS_<triple> with underscores", &[("CXXFLAGS_x86_64_unknown_linux_gnu", b"-DA")], &[]),
    ("CXXFLAGS_<triple> with hyphens", &[("CXXFLAGS_x86_64-unknown-linux-gnu", b"-DA")], &[]),
    (
        "the four CXXFLAGS, least specific first",
        &[
            ("CXXFLAGS_x86_64-unknown-linux-gnu", b"-DD"),
            ("CXXFLAGS_x86_64_unknown_linux_gnu", b"-DC"),
            ("HOST_CXXFLAGS", b"-DB"),
            ("CXXFLAGS", b"-DA"),
        ],
        &[],
    ),
    ("an empty CXXFLAGS", &[("CXXFLAGS", b"")], &[]),
    ("a blank CXXFLAGS", &[("CXXFLAGS", b" \t ")], &[]),
    ("ccache", &[("CXX", b"ccache g++")], &[]),
    ("distcc", &[("CXX", b"distcc g++")], &[]),
    ("icecc", &[("CXX", b"icecc g++")], &[]),
    ("sccache", &[("CXX", b"sccache g++")], &[]),
    ("cachepot", &[("CXX", b"cachepot g++")], &[]),
    ("buildcache", &[("CXX", b"buildcache g++")], &[]),
    ("kache", &[("CXX", b"kache g++")], &[]),
    ("a wrapper by its path", &[("CXX", b"/usr/bin/ccache clang++ -DW")], &[]),
    ("a wrapper alone", &[("CXX", b"ccache")], &[]),
    ("env, not a known wrapper", &[("CXX", b"env g++")], &[]),
    ("nice, not a known wrapper", &[("CXX", b"nice g++ -DN")], &[]),
    (
        "CC_KNOWN_WRAPPER_CUSTOM",
        &[("CC_KNOWN_WRAPPER_CUSTOM", b"mywrap"), ("CXX", b"mywrap g++")],
        &[],
    ),
    (
        "CC_KNOWN_WRAPPER_CUSTOM and RUSTC_WRAPPER",
        &[
            ("CC_KNOWN_WRAPPER_CUSTOM", b"mywrap"),
            ("CXX", b"mywrap g++"),
            ("RUSTC_WRAPPER", b"sccache"),
        ],
        &[],
    ),
    (
        "an unknown wrapper under RUSTC_WRAPPER",
        &[("CXX", b"mywrap g++"), ("RUSTC_WRAPPER", b"sccache")],
        &[],
    ),
    (
        "CC_KNOWN_WRAPPER_CUSTOM names the compiler",
        &[("CC_KNOWN_WRAPPER_CUSTOM", b"g++"), ("CXX", b"g++ clang++")],
        &[],
    ),
    ("RUSTC_WRAPPER sccache", &[("RUSTC_WRAPPER", b"sccache")], &[]),
    ("RUSTC_WRAPPER by its path", &[("RUSTC_WRAPPER", b"/usr/bin/sccache"), ("CXX", b"g++")], &[]),
    ("RUSTC_WRAPPER sccache.exe", &[("RUSTC_WRAPPER", b"sccache.exe")], &[]),
    ("RUSTC_WRAPPER cachepot", &[("RUSTC_WRAPPER", b"cachepot"), ("CXX", b"clang++")], &[]),
    ("RUSTC_WRAPPER clippy-driver", &[("RUSTC_WRAPPER", b"clippy-driver")], &[]),
    ("RUSTC_WRAPPER ccache, not for rustc", &[("RUSTC_WRAPPER", b"ccache")], &[]),
    (
        "RUSTC_WRAPPER, CXX names a wrapper",
        &[("RUSTC_WRAPPER", b"sccache"), ("CXX", b"ccache g++")],
        &[],
    ),
    (
        "RUSTC_WRAPPER with a path in CXX",
        &[("RUSTC_WRAPPER", b"kache"), ("CXX", b"/usr/bin/g++")],
        &[],
    ),
    (
        "HOST_CXX with a wrapper",
        &[("HOST_CXX", b"sccache g++ -DH"), ("RUSTC_WRAPPER", b"kache")],
        &[],
    ),
    ("CXX's words", &[("CXX", b"g++ -O2")], &[]),
    ("CXX's words and CXXFLAGS", &[("CXX", b"g++ -O2 -DX"), ("CXXFLAGS", b"-DY")], &[]),
    ("CXX split at a vertical tab", &[("CXX", b"g++\x0b-DVT")], &[]),
    ("CXX split at an em space", &[("CXX", "g++\u{2003}-DEM".as_bytes())], &[]),
    ("CXXFLAGS not split at a vertical tab", &[("CXXFLAGS", b"-DA\x0b-DB")], &[]),
    ("CXXFLAGS split at a carriage return", &[("CXXFLAGS", b"-DA\r-DB")], &[]),
    ("CXXFLAGS split at a form feed", &[("CXXFLAGS", b"-DA\x0c-DB")], &[]),
    ("CXXFLAGS not split at an em space", &[("CXXFLAGS", "-DA\u{2003}-DB".as_bytes())], &[]),
    (
        "shell: quotes",
        &[("CC_SHELL_ESCAPED_FLAGS", b"1"), ("CXXFLAGS", b"-DA='a b' \"-DB=c d\" -D'C'")],
        &[],
    ),
    ("shell: a comment", &[("CC_SHELL_ESCAPED_FLAGS", b"1"), ("CXXFLAGS", b"-DA #-DB\n-DC")], &[]),
    ("shell: # inside a word", &[("CC_SHELL_ESCAPED_FLAGS", b"1"), ("CXXFLAGS", b"-DA -D#B")], &[]),
    (
        "shell: backslash-newline in a word",
        &[("CC_SHELL_ESCAPED_FLAGS", b"1"), ("CXXFLAGS", b"-DA\\\nB -DC")],
        &[],
    ),
    (
        "shell: backslash-newline between words",
        &[("CC_SHELL_ESCAPED_FLAGS", b"1"), ("CXXFLAGS", b"-DA \\\n -DB")],
        &["shell-newline"],
    ),
    (
        "shell: a carriage return joins",
        &[("CC_SHELL_ESCAPED_FLAGS", b"1"), ("CXXFLAGS", b"-DA\r-DB")],
        &[],
    ),
    (
        "shell: an escaped space",
        &[("CC_SHELL_ESCAPED_FLAGS", b"1"), ("CXXFLAGS", b"-DA=a\\ b")],
        &[],
    ),
    (
        "shell: a backslash before an ordinary character in double quotes",
        &[("CC_SHELL_ESCAPED_FLAGS", b"1"), ("CXXFLAGS", b"\"-DA=\\q\" \"-DB=\\\"x\\\"\"")],
        &[],
    ),
    ("shell: empty quotes", &[("CC_SHELL_ESCAPED_FLAGS", b"1"), ("CXXFLAGS", b"-DA '' -DB")], &[]),
    (
        "shell: a trailing backslash",
        &[("CC_SHELL_ESCAPED_FLAGS", b"1"), ("CXXFLAGS", b"-DOK -DA\\")],
        &["shell-stop"],
    ),
    (
        "shell: an open quote",
        &[("CC_SHELL_ESCAPED_FLAGS", b"1"), ("CXXFLAGS", b"-DOK '-DA")],
        &["shell-stop"],
    ),
    (
        "shell: HOST_CXXFLAGS too",
        &[("CC_SHELL_ESCAPED_FLAGS", b"yes"), ("HOST_CXXFLAGS", b"'-DA B'")],
        &[],
    ),
    ("shell off: 0", &[("CC_SHELL_ESCAPED_FLAGS", b"0"), ("CXXFLAGS", b"'-DA -DB'")], &[]),
    ("shell off: no", &[("CC_SHELL_ESCAPED_FLAGS", b"no"), ("CXXFLAGS", b"'-DA -DB'")], &[]),
    ("shell off: false", &[("CC_SHELL_ESCAPED_FLAGS", b"false"), ("CXXFLAGS", b"'-DA -DB'")], &[]),
    ("shell off: empty", &[("CC_SHELL_ESCAPED_FLAGS", b""), ("CXXFLAGS", b"'-DA -DB'")], &[]),
    (
        "no defaults: 1",
        &[("CRATE_CC_NO_DEFAULTS", b"1"), ("CXX", b"g++ -DX"), ("CXXFLAGS", b"-DY")],
        &[],
    ),
    ("no defaults: yes", &[("CRATE_CC_NO_DEFAULTS", b"yes"), ("CXXFLAGS", b"-DY")], &[]),
    ("no defaults off: 0", &[("CRATE_CC_NO_DEFAULTS", b"0"), ("CXXFLAGS", b"-DY")], &[]),
    ("no defaults off: no", &[("CRATE_CC_NO_DEFAULTS", b"no"), ("CXXFLAGS", b"-DY")], &[]),
    ("no defaults off: false", &[("CRATE_CC_NO_DEFAULTS", b"false"), ("CXXFLAGS", b"-DY")], &[]),
    ("no defaults off: empty", &[("CRATE_CC_NO_DEFAULTS", b""), ("CXXFLAGS", b"-DY")], &[]),
    (
        "no defaults with clang++",
        &[("CRATE_CC_NO_DEFAULTS", b"1"), ("CXX", b"clang++")],
        &["host-last"],
    ),
    ("CXX not UTF-8", &[("CXX", b"clang++ -DX=\xff")], &[]),
    ("CXXFLAGS not UTF-8", &[("CXXFLAGS", b"-DX=\xff -DY")], &[]),
    ("CXX a path with a space", &[("CXX", b"{tmp}/my g++")], &[]),
    (
        "HOST_CXX a path with a space",
        &[("HOST_CXX", b" {tmp}/my g++ "), ("RUSTC_WRAPPER", b"sccache")],
        &[],
    ),
    ("a clang named for another target", &[("CXX", b"{tmp}/aarch64-linux-gnu-clang++")], &[]),
    (
        "the host's --target in CXXFLAGS",
        &[("CXX", b"clang++"), ("CXXFLAGS", b"--target=x86_64-unknown-linux-gnu")],
        &[],
    ),
    (
        "another --target in CXXFLAGS",
        &[("CXX", b"clang++"), ("CXXFLAGS", b"--target=aarch64-unknown-linux-gnu -DA")],
        &["unfit"],
    ),
    (
        "-target T in CXXFLAGS",
        &[("CXX", b"clang++"), ("CXXFLAGS", b"-target aarch64-linux-gnu")],
        &["unfit"],
    ),
    ("DEBUG", &[("DEBUG", b"true")], &["debug"]),
    (
        "DEBUG with clang++",
        &[("DEBUG", b"true"), ("CXX", b"clang++"), ("CXXFLAGS", b"-DA")],
        &["debug"],
    ),
    (
        "force-frame-pointers",
        &[("CARGO_ENCODED_RUSTFLAGS", b"-Cforce-frame-pointers=yes")],
        &["rustflags"],
    ),
    ("code-model", &[("CARGO_ENCODED_RUSTFLAGS", b"-Ccode-model=large")], &["rustflags"]),
    ("linker-plugin-lto", &[("CARGO_ENCODED_RUSTFLAGS", b"-Clinker-plugin-lto")], &["rustflags"]),
    (
        "DEBUG and RUSTFLAGS",
        &[
            ("DEBUG", b"true"),
            ("CARGO_ENCODED_RUSTFLAGS", b"-Cforce-frame-pointers=yes\x1f-Ccode-model=large"),
        ],
        &["debug", "rustflags"],
    ),
    ("an unfit flag in CXX", &[("CXX", b"g++ -flto -DX")], &["unfit"]),
    (
        "unfit flags in CXXFLAGS",
        &[("CXXFLAGS", b"-fsanitize=address -DA -fprofile-arcs")],
        &["unfit"],
    ),
    ("-x LANG in CXXFLAGS", &[("CXXFLAGS", b"-x c -DA")], &["unfit"]),
    (
        "unfit flags in both",
        &[("CXX", b"g++ -march=native"), ("HOST_CXXFLAGS", b"-mabi=ms -DA")],
        &["unfit"],
    ),
    ("a Unicode blank HOST_CXX", &[("HOST_CXX", "\u{2003}".as_bytes()), ("CXX", b"clang++")], &[]),
    (
        "shell: an escaped $ in double quotes",
        &[("CC_SHELL_ESCAPED_FLAGS", b"1"), ("CXXFLAGS", b"\"-DA=\\$x\" -DB\t#c")],
        &[],
    ),
    ("opt-level 3", &[("OPT_LEVEL", b"3"), ("CXXFLAGS", b"-DA")], &["opt-level"]),
    ("opt-level s, no defaults", &[("OPT_LEVEL", b"s"), ("CRATE_CC_NO_DEFAULTS", b"1")], &[]),
    ("CC_FORCE_DISABLE", &[("CC_FORCE_DISABLE", b"1")], &[]),
    ("CC_FORCE_DISABLE off: 0", &[("CC_FORCE_DISABLE", b"0")], &[]),
    (
        "a sanitizer",
        &[("CARGO_CFG_SANITIZE", b"address"), ("CARGO_ENCODED_RUSTFLAGS", b"-Zsanitizer=address")],
        &["sanitizer"],
    ),
];

/// What cc gives: its argv, and the user's words in it.
struct Cc {
    argv: Vec<String>,
    program: String,
    wrapper: Option<String>,
    cxx_words: Vec<String>,
    flags_words: Vec<String>,
}

fn main() {
    let started = Instant::now();
    let root = PathBuf::from(env!("CARGO_MANIFEST_DIR")).join("../..").canonicalize().unwrap();
    let rows = table_keys(&root.join("CONTRIBUTING.md"));
    let flags = fs::read_to_string(root.join("core/core.flags")).unwrap();
    let tmp = scratch();
    env::set_current_dir(&root).unwrap();
    let mut failed = 0;
    for kind in KINDS {
        for key in kind.1 {
            assert!(rows.contains(*key), "`{}` is no row of the table of differences", key);
        }
    }
    for case in CASES {
        let problems = check(case, &rows, &flags, &tmp);
        if problems.is_empty() {
            println!("ok    {}{}", case.0, keys_note(case.2));
        } else {
            failed += 1;
            println!("FAIL  {}{}", case.0, keys_note(case.2));
            for line in problems {
                println!("        {}", line);
            }
        }
    }
    let _ = fs::remove_dir_all(&tmp);
    let time = started.elapsed().as_secs_f64();
    println!("cc-yardstick: {} cases, {} failed, in {:.1} s", CASES.len(), failed, time);
    process::exit((failed > 0) as i32);
}

fn keys_note(keys: &[&str]) -> String {
    if keys.is_empty() {
        String::new()
    } else {
        format!(" [{}]", keys.join(", "))
    }
}

/// The keys of the rows of CONTRIBUTING.md's "### Differences from cc".
fn table_keys(file: &Path) -> BTreeSet<String> {
    let text = fs::read_to_string(file).unwrap();
    let section =
        text.split("\n### Differences from cc\n").nth(1).expect("no \"### Differences from cc\"");
    let mut keys = BTreeSet::new();
    for line in section.lines().take_while(|line| !line.starts_with('#')) {
        if let Some(rest) = line.strip_prefix("| `") {
            keys.insert(rest.split('`').next().unwrap().to_string());
        }
    }
    assert!(!keys.is_empty(), "no rows under \"### Differences from cc\"");
    keys
}

/// A scratch folder with `mywrap` (runs its arguments) on PATH, `my g++` and
/// `aarch64-linux-gnu-clang++`.
fn scratch() -> PathBuf {
    let tmp = env::temp_dir().join(format!("cc-yardstick-{}", process::id()));
    fs::create_dir_all(tmp.join("bin")).unwrap();
    fs::write(tmp.join("bin/mywrap"), "#!/bin/sh\nexec \"$@\"\n").unwrap();
    let executable = std::os::unix::fs::PermissionsExt::from_mode(0o755);
    fs::set_permissions(tmp.join("bin/mywrap"), executable).unwrap();
    let which = |name: &str| {
        let out = process::Command::new("sh")
            .arg("-c")
            .arg(format!("command -v {}", name))
            .output()
            .unwrap();
        PathBuf::from(String::from_utf8(out.stdout).unwrap().trim())
    };
    std::os::unix::fs::symlink(which("g++"), tmp.join("my g++")).unwrap();
    std::os::unix::fs::symlink(which("clang++"), tmp.join("aarch64-linux-gnu-clang++")).unwrap();
    fs::create_dir_all(tmp.join("out")).unwrap();
    fs::write(tmp.join("empty.cpp"), "").unwrap();
    let path = env::var_os("PATH").unwrap_or_default();
    let mut paths = vec![tmp.join("bin")];
    paths.extend(env::split_paths(&path));
    env::set_var("PATH", env::join_paths(paths).unwrap());
    tmp
}

/// Sets the environment: cargo's variables, then `vars` (`{tmp}` filled in).
fn set_env(vars: &[(&str, &[u8])], tmp: &Path) {
    for (name, _) in env::vars_os() {
        if !KEPT.iter().any(|kept| name == OsStr::new(kept)) {
            env::remove_var(name);
        }
    }
    for (name, value) in CARGO {
        env::set_var(name, value);
    }
    env::set_var("OUT_DIR", tmp.join("out"));
    env::set_var("CARGO_MANIFEST_DIR", env::current_dir().unwrap());
    for (name, value) in vars {
        let tmp = tmp.as_os_str().as_bytes();
        let mut filled = Vec::new();
        let mut rest = *value;
        while let Some(at) = rest.windows(5).position(|w| w == b"{tmp}") {
            filled.extend_from_slice(&rest[..at]);
            filled.extend_from_slice(tmp);
            rest = &rest[at + 5..];
        }
        filled.extend_from_slice(rest);
        env::set_var(name, OsStr::from_bytes(&filled));
    }
}

fn lossy(text: &OsStr) -> String {
    text.to_string_lossy().into_owned()
}

fn builder() -> cc::Build {
    let mut build = cc::Build::new();
    build.cpp(true).cargo_metadata(false).cargo_warnings(false);
    build
}

/// cc's compiler in the environment as it is.
fn ask_cc() -> Result<Cc, String> {
    let tool = builder().try_get_compiler().map_err(|error| error.to_string())?;
    // With CXXFLAGS also given by hand, cc's args grow by their words' count.
    let mut with_flags = builder();
    let count = match with_flags.try_flags_from_environment("CXXFLAGS") {
        Ok(build) => {
            build.try_get_compiler().map_err(|e| e.to_string())?.args().len() - tool.args().len()
        }
        Err(_) => 0,
    };
    let command = tool.to_command();
    let mut argv = vec![lossy(command.get_program())];
    argv.extend(command.get_args().map(lossy));
    let program = lossy(tool.path().as_os_str());
    let wrapper = if argv[0] != program { Some(argv[0].clone()) } else { None };
    let args: Vec<String> = tool.args().iter().map(|arg| lossy(arg)).collect();
    let from = 1 + wrapper.is_some() as usize;
    if argv.len() < from + args.len() || argv[argv.len() - args.len()..] != args[..] {
        return Err(format!("cc's command does not end in its args: {:?}", argv));
    }
    let cxx_words = argv[from..argv.len() - args.len()].to_vec();
    let flags_words = args[args.len() - count..].to_vec();
    Ok(Cc { argv, program, wrapper, cxx_words, flags_words })
}

/// Whether cc refuses to compile an empty file (it gives a compiler under CC_FORCE_DISABLE).
fn cc_refuses(tmp: &Path) -> Option<String> {
    builder()
        .file(tmp.join("empty.cpp"))
        .try_compile("yardstick")
        .err()
        .map(|error| error.to_string())
}

fn build_script_plan() -> Result<build_script::Plan, String> {
    let env = |name: &str| std::env::var_os(name).map(|v| v.to_string_lossy().into_owned());
    build_script::plan(&env)
}

/// `with` less one of each of `without`: the flags that one variable adds.
fn added(with: &[String], without: &[String]) -> Vec<String> {
    let mut rest = without.to_vec();
    let mut extra = Vec::new();
    for arg in with {
        match rest.iter().position(|other| other == arg) {
            Some(at) => drop(rest.remove(at)),
            None => extra.push(arg.clone()),
        }
    }
    extra
}

/// The case's environment with `name` as cargo gives it by default.
fn argv_without(case: &Case, name: &str, tmp: &Path) -> (Vec<String>, Vec<String>) {
    let default = CARGO.iter().find(|(each, _)| *each == name).unwrap().1.as_bytes();
    let vars: Vec<(&str, &[u8])> = case
        .1
        .iter()
        .map(|&(each, value)| (each, if each == name { default } else { value }))
        .collect();
    set_env(&vars, tmp);
    let cc = ask_cc().map(|cc| cc.argv).unwrap_or_default();
    let ours = build_script_plan().map(|plan| plan.command).unwrap_or_default();
    (cc, ours)
}

/// The words that the `unfit` row leaves out: core/core.flags' `unfit`
/// lines, `--target=T` and `-target T` for another T, `-x LANG`.
fn unfit_row(words: &[String], flags: &str) -> Vec<bool> {
    let mut left = vec![false; words.len()];
    let mut at = 0;
    while at < words.len() {
        let word = &words[at];
        let listed = flags.lines().filter_map(|line| line.strip_prefix("unfit ")).any(|pattern| {
            pattern.strip_suffix('*').map_or(pattern == word, |prefix| word.starts_with(prefix))
        });
        let target = word.strip_prefix("--target=").map_or(false, |t| t != HOST);
        let pair =
            (word == "-target" && words.get(at + 1).map_or(false, |t| t != HOST)) || word == "-x";
        left[at] = listed || target || pair;
        if pair && at + 1 < words.len() {
            left[at + 1] = true;
            at += 1;
        }
        at += 1;
    }
    left
}

fn last_target(argv: &[String]) -> Option<&str> {
    argv.iter().rev().find_map(|arg| arg.strip_prefix("--target="))
}

/// What differs in `case`, and why that fails the check; empty if nothing.
fn check(case: &Case, rows: &BTreeSet<String>, flags: &str, tmp: &Path) -> Vec<String> {
    let mut problems = Vec::new();
    for key in case.2 {
        if !rows.contains(*key) {
            problems.push(format!("`{}` is no row of CONTRIBUTING.md's table of differences", key));
        }
    }
    set_env(case.1, tmp);
    let cc = ask_cc();
    let ours = build_script_plan();
    let mut differs: Vec<(&str, String)> = Vec::new();
    match (&cc, &ours) {
        (Ok(_), Err(stop)) => match cc_refuses(tmp) {
            Some(_) => {}
            None => {
                differs.push(("stop", format!("the build script stops ({}); cc compiles", stop)))
            }
        },
        (Err(error), Ok(_)) => {
            differs.push(("stop", format!("cc stops ({}); the build script does not", error)))
        }
        (Err(_), Err(_)) => {}
        (Ok(cc), Ok(plan)) => compare(case, cc, plan, flags, tmp, &mut differs),
    }
    let mut used = BTreeSet::new();
    for (kind, what) in &differs {
        let explaining = KINDS.iter().find(|each| each.0 == *kind).unwrap().1;
        match case.2.iter().find(|key| explaining.contains(key)) {
            Some(key) => drop(used.insert(*key)),
            None => problems.push(format!("{}: {} (no key of this case explains it)", kind, what)),
        }
    }
    for key in case.2 {
        if rows.contains(*key) && !used.contains(key) {
            problems.push(format!("`{}` is named, but shows no difference", key));
        }
    }
    if !problems.is_empty() {
        let explained =
            differs.iter().filter(|(kind, _)| !problems.iter().any(|p| p.starts_with(kind)));
        let explained: Vec<String> =
            explained.map(|(kind, what)| format!("explained: {}: {}", kind, what)).collect();
        problems.extend(explained);
        set_env(case.1, tmp);
        problems.push(format!("cc:           {:?}", ask_cc().map(|cc| cc.argv)));
        problems.push(format!("build script: {:?}", build_script_plan().map(|plan| plan.command)));
    }
    problems
}

fn compare(
    case: &Case,
    cc: &Cc,
    plan: &build_script::Plan,
    flags: &str,
    tmp: &Path,
    differs: &mut Vec<(&str, String)>,
) {
    let command = &plan.command;
    let cxx_names = build_script::names("CXX", HOST);
    let program = &command[plan.runs - 1];
    if *program != cc.program {
        differs
            .push(("program", format!("cc runs {:?}, the build script {:?}", cc.program, program)));
    }
    let wrapper = if plan.runs == 2 { Some(command[0].clone()) } else { None };
    if wrapper != cc.wrapper {
        differs
            .push(("wrapper", format!("cc's {:?}, the build script's {:?}", cc.wrapper, wrapper)));
    }
    let (mut cxx_words, mut flags_words) = (Vec::new(), Vec::new());
    for (word, name) in &plan.words {
        if cxx_names.contains(name) { &mut cxx_words } else { &mut flags_words }.push(word.clone());
    }
    if cxx_words != cc.cxx_words || flags_words != cc.flags_words {
        differs.push((
            "words",
            format!(
                "cc's {:?} then {:?}, the build script's {:?} then {:?}",
                cc.cxx_words, cc.flags_words, cxx_words, flags_words
            ),
        ));
    }
    // Where the kept words stand: CXX's right after the program, CXXFLAGS'
    // right after cc's defaults (if cc gives them).
    let (mut kept, mut dropped) = (Vec::new(), Vec::new());
    for group in [&cxx_words, &flags_words] {
        let left = unfit_row(group, flags);
        kept.push(
            group.iter().zip(&left).filter(|w| !*w.1).map(|w| w.0.clone()).collect::<Vec<_>>(),
        );
        dropped.extend(group.iter().zip(&left).filter(|w| *w.1).map(|w| w.0.clone()));
    }
    let defaults: Vec<String> = if cc.argv.iter().any(|arg| arg == "-ffunction-sections") {
        flags.lines().filter_map(|line| line.strip_prefix("first gnu ")).map(String::from).collect()
    } else {
        Vec::new()
    };
    // cc's defaults stand right after CXX's words, as the build script's do.
    let theirs = 1 + cc.wrapper.is_some() as usize + cc.cxx_words.len();
    let theirs = &cc.argv[theirs..(theirs + defaults.len()).min(cc.argv.len())];
    let ours = plan.runs + kept[0].len();
    let ours = &command[ours.min(command.len())..(ours + defaults.len()).min(command.len())];
    if theirs != ours {
        differs.push(("defaults", format!("cc's {:?}, the build script's {:?}", theirs, ours)));
    }
    let expected: Vec<String> = [&kept[0][..], &defaults, &kept[1]].concat();
    let at = plan.runs;
    if command.len() < at + expected.len() || command[at..at + expected.len()] != expected[..] {
        differs.push((
            "placement",
            format!("after the program the build script has not {:?}", expected),
        ));
    }
    let names_all = dropped.iter().all(|word| plan.left_out.contains(&format!(" {} (", word)));
    if dropped.is_empty() != plan.left_out.is_empty() || !names_all {
        differs.push((
            "left-out line",
            format!("the unfit row leaves out {:?}; the build says {:?}", dropped, plan.left_out),
        ));
    } else if !dropped.is_empty() {
        differs.push(("left out", format!("{:?}", dropped)));
    }
    let (theirs, ours) = (last_target(&cc.argv), last_target(command));
    if theirs != ours {
        differs.push((
            "target",
            format!("cc's last --target is {:?}, the build script's {:?}", theirs, ours),
        ));
    }
    for (name, kind) in [("DEBUG", "debug flags"), ("CARGO_ENCODED_RUSTFLAGS", "rustflags flags")] {
        if case.1.iter().all(|(each, _)| *each != name) {
            continue;
        }
        let (cc_without, ours_without) = argv_without(case, name, tmp);
        let extra = added(&cc.argv, &cc_without);
        if !extra.is_empty() {
            differs.push((kind, format!("cc adds {:?}", extra)));
        }
        if ours_without != *command {
            differs.push((
                "build script reads DEBUG or RUSTFLAGS",
                format!("without {}: {:?}", name, ours_without),
            ));
        }
    }
}
