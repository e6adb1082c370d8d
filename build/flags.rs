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

/// The words of a flag variable as cc splits them: at ASCII whitespace, or,
/// when `shell_escaped`, with a shell's quotes and backslashes.
pub fn words(value: &str, shell_escaped: bool) -> Vec<String> {
    if !shell_escaped {
        let mut words = Vec::new();
        for word in value.split_ascii_whitespace() {
            words.push(word.to_string());
        }
        return words;
    }
    let mut words = Vec::new();
    let mut word: Option<String> = None;
    let mut quote = None;
    let mut chars = value.chars();
    while let Some(c) = chars.next() {
        match (quote, c) {
            (Some(open), c) if c == open => quote = None,
            (Some('"'), '\\') | (None, '\\') => {
                if let Some(next) = chars.next() {
                    word.get_or_insert_with(String::new).push(next);
                }
            }
            (Some(_), c) => word.get_or_insert_with(String::new).push(c),
            (None, '\'') | (None, '"') => {
                quote = Some(c);
                word.get_or_insert_with(String::new);
            }
            (None, c) if c.is_ascii_whitespace() => words.extend(word.take()),
            (None, c) => word.get_or_insert_with(String::new).push(c),
        }
    }
    words.extend(word);
    words
}

/// Whether `flag` matches one of `patterns` (a trailing `*` matches any rest).
pub fn matches_any(flag: &str, patterns: &[&str]) -> bool {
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

/// The first of `variables` (name and value, most specific first) whose
/// words hold `flag`: the variable that brought it.
pub fn origin<'a>(
    flag: &str,
    variables: &'a [(String, String)],
    shell_escaped: bool,
) -> Option<&'a str> {
    for (name, value) in variables {
        for word in words(value, shell_escaped) {
            if word == flag {
                return Some(name);
            }
        }
    }
    None
}
