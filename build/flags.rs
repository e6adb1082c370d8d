//! Which of cc's arguments the core's compile keeps, what it adds last, and
//! which variable of the user's brought a flag.
//!
//! cc puts the user's words wherever its version does (after its defaults,
//! joined from one variable or from all of them), so nothing here depends on
//! a position: an unfit flag is left out wherever it stands, and the host's
//! needs come last, where the last flag wins.

/// Flags that cannot serve a library loaded into rustc, which has no LTO
/// plugin and no sanitizer or profiling runtime. A trailing `*` matches any rest.
pub const UNFIT: &[&str] = &[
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

/// The variables that cc reads for a compile, each under the four names of `variable_names`.
pub const PER_TARGET: &[&str] = &["CXX", "CXXFLAGS", "AR"];

/// The variables that cc reads as they are (`RUSTC_WRAPPER` chooses its compiler wrapper).
pub const PLAIN: &[&str] =
    &["CC_FORCE_DISABLE", "CC_SHELL_ESCAPED_FLAGS", "CRATE_CC_NO_DEFAULTS", "RUSTC_WRAPPER"];

/// The core's optimisation level, from the flags file's `opt-level` line.
pub fn opt_level(file: &str) -> u32 {
    for line in file.lines() {
        if let Some(level) = line.strip_prefix("opt-level ") {
            if let Ok(level) = level.trim().parse() {
                return level;
            }
        }
    }
    0
}

/// The flags file's flags for the crate's build with cl (`msvc`) or a GNU
/// driver: its family's lines, and the `quiet` ones; not the `warn` ones.
pub fn core_flags(file: &str, msvc: bool) -> Vec<&str> {
    let family = if msvc { "msvc " } else { "gnu " };
    let mut found = Vec::new();
    for line in file.lines() {
        let line = line.strip_prefix("quiet ").unwrap_or(line);
        if let Some(flag) = line.strip_prefix(family) {
            found.push(flag.trim());
        }
    }
    found
}

/// The names under which cc looks for `base`, most specific first. cc 1.0
/// takes the first that is set; later versions join them all, least specific first.
pub fn variable_names(base: &str, target: &str, cross: bool) -> [String; 4] {
    let kind = if cross { "TARGET" } else { "HOST" };
    [
        format!("{}_{}", base, target),
        format!("{}_{}", base, target.replace('-', "_")),
        format!("{}_{}", kind, base),
        base.to_string(),
    ]
}

/// Whether a `CC_*` switch is on, as cc reads it: set, and not empty, `0`, `no` or `false`.
pub fn switch_on(value: Option<&str>) -> bool {
    match value {
        Some(value) => !matches!(value, "" | "0" | "no" | "false"),
        None => false,
    }
}

/// Whether `flag` matches one of `patterns` (a trailing `*` matches any rest).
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

/// Which of `args` (cc's arguments for the compiler) the core's compile
/// keeps: each is kept, or left out when it is unfit or asks for a target
/// other than `host` (`--target=T`, `--target T`, `-target T`). The second
/// word of a two-word target flag goes with it.
pub fn keep(args: &[&str], host: &str) -> Vec<bool> {
    let mut kept = vec![true; args.len()];
    let mut at = 0;
    while at < args.len() {
        let arg = args[at];
        let target = match arg.strip_prefix("--target=") {
            Some(target) => Some((target, 1)),
            None if arg == "--target" || arg == "-target" => {
                Some((args.get(at + 1).copied().unwrap_or(""), 2))
            }
            None => None,
        };
        let width = match target {
            Some((target, width)) if target != host => width,
            Some(_) => 0,
            None if matches_any(arg, UNFIT) => 1,
            None => 0,
        };
        for left_out in kept.iter_mut().skip(at).take(width) {
            *left_out = false;
        }
        at += width.max(1);
    }
    kept
}

/// What the host needs of the core, given after every other flag so that it
/// wins: position-independent code for a shared object (all code is so on
/// Windows), and the host's word size where the compiler takes `-m32`/`-m64`
/// (as cc chooses it).
pub fn host_needs(arch: &str, os: &str, pointer_width: &str) -> Vec<&'static str> {
    let mut needs = Vec::new();
    if os != "windows" {
        needs.push("-fPIC");
    }
    match (arch, pointer_width) {
        ("x86", _) => needs.push("-m32"),
        ("x86_64", "32") => needs.push("-mx32"),
        ("x86_64", _) | ("powerpc64", _) => needs.push("-m64"),
        _ => {}
    }
    needs
}

/// The first of `variables` (name and value, most specific first) that
/// holds `flag` as a word of its own, split at spaces or quoted as a shell
/// would (`CC_SHELL_ESCAPED_FLAGS`): the variable that brought it.
pub fn origin<'a>(flag: &str, variables: &'a [(String, String)]) -> Option<&'a str> {
    let edge = |c: Option<char>| match c {
        Some(c) => c.is_ascii_whitespace() || c == '\'' || c == '"',
        None => true,
    };
    for (name, value) in variables {
        for (at, _) in value.match_indices(flag) {
            if edge(value[..at].chars().next_back())
                && edge(value[at + flag.len()..].chars().next())
            {
                return Some(name);
            }
        }
    }
    None
}
