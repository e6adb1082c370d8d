//! What the build says to the user: each text in one place, the variable that
//! caused it named, the fix in the same line.

/// No C++ compiler could be found or run.
pub fn no_compiler(detail: &str) -> String {
    format!(
        "all-tuples needs a C++17 compiler to build its core, and none was found ({}). \
         Install one (for example g++ or clang++, or the Visual Studio C++ tools), or set CXX to its path.",
        detail
    )
}

/// `CC_FORCE_DISABLE` turns the cc crate off, and with it the core's build.
pub fn disabled(value: &str) -> String {
    format!(
        "all-tuples: CC_FORCE_DISABLE={:?} turns off the cc crate, which builds this crate's C++ core. \
         Unset CC_FORCE_DISABLE (or set it to 0) to build all-tuples.",
        value
    )
}

/// A compile or the archive failed for a reason the compiler or cc gave.
pub fn failed(detail: &str) -> String {
    format!("all-tuples: compiling the C++ core failed: {}", detail)
}

/// The compiler wrote `produced` instead of an object for `host`; `cxx` is
/// the variable that chose the compiler, with its value, if one did.
pub fn not_for_host(host: &str, produced: &str, cxx: Option<(&str, &str)>) -> String {
    let fix = format!(
        "Set HOST_CXX (or CXX_{}) to a C++ compiler for this machine",
        host.replace('-', "_")
    );
    match cxx {
        Some((name, value)) => format!(
            "all-tuples: {}={:?} compiled the C++ core into {}, but a proc macro runs on this machine ({}). \
             {}; {} can stay for the target.",
            name, value, produced, host, fix, name
        ),
        None => format!(
            "all-tuples: the C++ compiler compiled the core into {}, but a proc macro runs on this machine ({}). {}.",
            produced, host, fix
        ),
    }
}

/// The flags left out of the core's compile, each with the variable that
/// brought it (None: cc chose it).
pub fn left_out(flags: &[(&str, Option<&str>)]) -> String {
    let mut text = String::from("all-tuples: left out of the core's compile, which rustc loads:");
    for (flag, origin) in flags {
        text += &format!(" {} ({})", flag, origin.unwrap_or("from cc"));
    }
    text
}
