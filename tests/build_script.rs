//! The build script: how it reads the compiler and its flags, what it leaves
//! out and adds, which objects it takes, and what reruns it, this last
//! through cargo itself on a copy of the package.

#[allow(dead_code)]
#[path = "../build.rs"]
mod build_script;

use build_script::{keep, own_object, plan, variables, Plan, MACHINES, UNITS};
use std::cell::RefCell;
use std::path::{Path, PathBuf};
use std::process::Command;
use std::{env, fs};

const HOST: &str = "x86_64-unknown-linux-gnu";

/// Variables, name and value.
type Vars<'a> = &'a [(&'a str, &'a str)];

/// Words, in order.
type Words<'a> = &'a [&'a str];

/// What cargo tells a build script on an x86-64 Linux host, with `vars` on top.
fn cargo_env(vars: &[(&str, &str)]) -> Vec<(String, String)> {
    let mut all: Vec<(String, String)> = [
        ("TARGET", HOST),
        ("CARGO_CFG_TARGET_ARCH", "x86_64"),
        ("CARGO_CFG_TARGET_OS", "linux"),
        ("CARGO_CFG_TARGET_FAMILY", "unix"),
        ("CARGO_CFG_TARGET_POINTER_WIDTH", "64"),
        ("CARGO_CFG_TARGET_ENDIAN", "little"),
        ("CARGO_CFG_TARGET_FEATURE", "fxsr,sse,sse2"),
    ]
    .iter()
    .map(|(name, value)| (name.to_string(), value.to_string()))
    .collect();
    for (name, value) in vars {
        all.retain(|(known, _)| known != name);
        all.push((name.to_string(), value.to_string()));
    }
    all
}

/// The value of `name` among `vars`, None if it is not there.
fn value_of(vars: &[(String, String)], name: &str) -> Option<String> {
    vars.iter().find(|(known, _)| known == name).map(|(_, value)| value.clone())
}

/// The plan for `vars`; every variable of the user's that it reads must be
/// one that reruns the build script.
fn plan_of(vars: &[(&str, &str)]) -> Result<Plan, String> {
    let all = cargo_env(vars);
    let read = RefCell::new(Vec::new());
    let env = |name: &str| {
        read.borrow_mut().push(name.to_string());
        value_of(&all, name)
    };
    let planned = plan(&env);
    let rerun = variables(HOST);
    for name in read.borrow().iter() {
        let cargo_s = name == "TARGET" || name.starts_with("CARGO_");
        assert!(cargo_s || rerun.contains(name), "{} is read but reruns nothing", name);
    }
    planned
}

/// The flags of the core's own that follow the user's.
fn core_flags() -> Vec<String> {
    let mut flags = Vec::new();
    for line in build_script::FLAGS.lines() {
        let line = line.strip_prefix("quiet ").unwrap_or(line);
        if let Some(flag) = line.strip_prefix("gnu ") {
            flags.push(flag.to_string());
        }
    }
    flags
}

#[cfg(not(target_env = "msvc"))]
#[test]
fn the_compile_is_cc_s_defaults_the_users_words_the_core_s_flags_then_the_host_s_needs() {
    let plan = plan_of(&[("CXXFLAGS", "-O1 -g")]).unwrap();
    let mut expected: Vec<String> =
        ["c++", "-O0", "-ffunction-sections", "-fdata-sections", "-O1", "-g"]
            .iter()
            .map(|word| word.to_string())
            .collect();
    expected.extend(core_flags());
    expected.extend(["-I", "core", "-fPIC", "-m64", "-c"].iter().map(|word| word.to_string()));
    assert_eq!(plan.command, expected);
    assert_eq!(plan.compiler, "the default `c++`");
    assert!(plan.left_out.is_empty(), "{}", plan.left_out);
    // The crate's build is quiet whatever the user's -Werror; contributors get warnings.
    assert!(
        core_flags().contains(&"-w".to_string()) && core_flags().contains(&"-std=c++17".into())
    );
    assert!(!core_flags().iter().any(|flag| flag.starts_with("-W")), "{:?}", core_flags());
}

#[cfg(not(target_env = "msvc"))]
#[test]
fn the_compiler_and_its_flags_are_read_as_cc_reads_them() {
    let (hyphens, underscores) = ("CXX_x86_64-unknown-linux-gnu", "CXX_x86_64_unknown_linux_gnu");
    let spaced = Path::new(env!("CARGO_TARGET_TMPDIR")).join("a folder").join("my c++");
    fs::create_dir_all(spaced.parent().unwrap()).unwrap();
    fs::write(&spaced, "").unwrap();
    let spaced = spaced.to_str().unwrap();
    // (variables, what runs the compiler, CXX's words, the variable named as
    // its chooser, the user's flags)
    let cases: &[(Vars, Words, Words, &str, Words)] = &[
        (&[("CXX", "g++")], &["g++"], &[], "CXX=\"g++\"", &[]),
        // The most specific name that is set wins, hyphens first; a blank one
        // hides the others and means the default.
        (
            &[("CXX", "g++"), ("HOST_CXX", "clang++")],
            &["clang++"],
            &[],
            "HOST_CXX=\"clang++\"",
            &[],
        ),
        (
            &[(underscores, "g++"), (hyphens, "clang++ -g")],
            &["clang++"],
            &["-g"],
            "linux-gnu=\"clang++ -g\"",
            &[],
        ),
        (&[("CXX", "g++"), (underscores, "clang++")], &["clang++"], &[], "_gnu=\"clang++\"", &[]),
        (&[("HOST_CXX", ""), ("CXX", "clang++")], &["c++"], &[], "HOST_CXX=\"\"", &[]),
        (&[("CXX", "g++"), (underscores, " \t")], &["c++"], &[], "_gnu=\"\"", &[]),
        // A command: its words follow the compiler, split at any whitespace;
        // a path that exists is one word, spaces and all.
        (&[("CXX", " g++\u{b}-DVT\u{a0}-O1 ")], &["g++"], &["-DVT", "-O1"], "CXX=\"g++", &[]),
        (&[("CXX", "env g++")], &["env"], &["g++"], "CXX=\"env g++\"", &[]),
        (&[("CXX", spaced)], &[spaced], &[], "my c++", &[]),
        // A wrapper cc knows, or the user names, runs the compiler.
        (&[("CXX", "ccache g++ -O1")], &["ccache", "g++"], &["-O1"], "CXX", &[]),
        (&[("CXX", "/usr/bin/icecc.exe g++")], &["/usr/bin/icecc.exe", "g++"], &[], "CXX", &[]),
        (&[("CXX", "ccache")], &["ccache"], &[], "CXX=\"ccache\"", &[]),
        (
            &[
                ("CXX", "mywrap g++"),
                ("CC_KNOWN_WRAPPER_CUSTOM", "mywrap"),
                ("RUSTC_WRAPPER", "sccache"),
            ],
            &["mywrap", "g++"],
            &[],
            "CXX",
            &[],
        ),
        // A caching RUSTC_WRAPPER wraps the compiler too, unless CXX names a wrapper.
        (
            &[("RUSTC_WRAPPER", "/usr/bin/sccache")],
            &["/usr/bin/sccache", "c++"],
            &[],
            "default",
            &[],
        ),
        (
            &[("RUSTC_WRAPPER", "sccache"), ("CXX", "g++ -O1")],
            &["sccache", "g++"],
            &["-O1"],
            "CXX",
            &[],
        ),
        (
            &[("RUSTC_WRAPPER", "sccache"), ("CXX", "ccache g++")],
            &["ccache", "g++"],
            &[],
            "CXX",
            &[],
        ),
        (&[("RUSTC_WRAPPER", "clippy-driver")], &["c++"], &[], "default", &[]),
        // Flags of every name, least specific first, split at ASCII whitespace.
        (
            &[
                ("CXXFLAGS", "-O1"),
                ("HOST_CXXFLAGS", "-g"),
                ("CXXFLAGS_x86_64_unknown_linux_gnu", "-DA"),
            ],
            &["c++"],
            &[],
            "default",
            &["-O1", "-g", "-DA"],
        ),
        (
            &[("CXXFLAGS", "-DA\r-DB\u{b}-DC\u{c}-DD\u{a0}-DE")],
            &["c++"],
            &[],
            "default",
            &["-DA", "-DB\u{b}-DC", "-DD\u{a0}-DE"],
        ),
        (
            &[("CXXFLAGS", "-DGREETING='\"a b\"'")],
            &["c++"],
            &[],
            "default",
            &["-DGREETING='\"a", "b\"'"],
        ),
        (
            &[("CXXFLAGS", "'-g'"), ("CC_SHELL_ESCAPED_FLAGS", "0")],
            &["c++"],
            &[],
            "default",
            &["'-g'"],
        ),
    ];
    for (vars, runs, cxx, chooser, flags) in cases {
        let plan = plan_of(vars).unwrap();
        assert_eq!(plan.runs, runs.len(), "{:?}", vars);
        assert_eq!(&plan.command[..runs.len()], *runs, "{:?}", vars);
        let defaults = runs.len() + cxx.len();
        assert_eq!(&plan.command[runs.len()..defaults], *cxx, "{:?}", vars);
        assert_eq!(plan.command[defaults], "-O0", "{:?}: {:?}", vars, plan.command);
        assert!(plan.compiler.contains(chooser), "{:?}: {}", vars, plan.compiler);
        let given = &plan.command[defaults + 3..defaults + 3 + flags.len()];
        assert_eq!(given, *flags, "{:?}: {:?}", vars, plan.command);
        assert_eq!(plan.command[defaults + 3 + flags.len()], core_flags()[0], "{:?}", vars);
    }
    // Every wrapper that cc knows in CXX.
    for wrapper in ["ccache", "distcc", "icecc", "sccache", "cachepot", "buildcache", "kache"] {
        let plan = plan_of(&[("CXX", &format!("{} g++", wrapper))]).unwrap();
        assert_eq!(plan.command[..2], [wrapper, "g++"]);
    }
}

#[test]
fn shell_words_are_split_as_sh_splits_them() {
    // (CXXFLAGS, its words with CC_SHELL_ESCAPED_FLAGS)
    let cases: &[(&str, &[&str])] = &[
        (
            "-DGREETING='\"a b\"' \"-DX=y z\" -DQ=\\\"q\\\"",
            &["-DGREETING=\"a b\"", "-DX=y z", "-DQ=\"q\""],
        ),
        // Within double quotes a backslash escapes only $ ` " \ and a newline.
        ("\"-DP=a\\b\" \"-DQ=\\$\\`\\\\\"", &["-DP=a\\b", "-DQ=$`\\"]),
        ("-DP=a\\b '-DQ=\\'", &["-DP=ab", "-DQ=\\"]),
        // A word that starts with # begins a comment, to the end of its line.
        ("-DA #-DB\n-DC a#b", &["-DA", "-DC", "a#b"]),
        ("#only", &[]),
        // A backslash-newline is nothing, between words too; a carriage return is a character.
        ("-DA\\\n-DB \\\n -DC \"-DD\\\n\"", &["-DA-DB", "-DC", "-DD"]),
        ("-DA\r-DB\t-DC\u{c}-DD", &["-DA\r-DB", "-DC\u{c}-DD"]),
        ("'' \"\"", &["", ""]),
    ];
    for (text, words) in cases {
        let plan = plan_of(&[("CXXFLAGS", text), ("CC_SHELL_ESCAPED_FLAGS", "1")]).unwrap();
        let given: Vec<&str> = plan.words.iter().map(|(word, _)| word.as_str()).collect();
        assert_eq!(given, *words, "{:?}", text);
    }
}

#[test]
fn a_switch_is_on_as_cc_reads_it() {
    for (value, on) in [
        ("1", true),
        ("yes", true),
        ("true", true),
        ("0", false),
        ("false", false),
        ("no", false),
        ("", false),
    ] {
        let planned = plan_of(&[("CC_FORCE_DISABLE", value)]);
        assert_eq!(planned.is_err(), on, "CC_FORCE_DISABLE={:?}", value);
        if let Err(message) = planned {
            assert!(message.contains(&format!("CC_FORCE_DISABLE={:?}", value)), "{}", message);
        }
        // cc's defaults stay out, and flags are read as shell words, when asked.
        let vars = [("CRATE_CC_NO_DEFAULTS", value), ("CC_SHELL_ESCAPED_FLAGS", value)];
        let plan = plan_of(&[vars[0], vars[1], ("CXXFLAGS", "'-DA B'")]).unwrap();
        assert_eq!(plan.command.contains(&"-O0".to_string()), !on, "{:?}", vars);
        assert_eq!(plan.words.len(), if on { 1 } else { 2 }, "{:?}", vars);
    }
}

#[test]
fn what_cannot_build_a_loadable_core_stops_with_a_line_that_names_its_cause() {
    let sanitized = plan_of(&[("CARGO_CFG_SANITIZE", "address")]).err().unwrap();
    assert_eq!(
        sanitized,
        "all-tuples: RUSTFLAGS builds this proc macro with the sanitizer address, and rustc \
         cannot load it so. Pass --target x86_64-unknown-linux-gnu to cargo: RUSTFLAGS then skips \
         proc macros."
    );
    // (CXXFLAGS read as shell words, what the line says of it)
    for (value, cause) in [
        ("-DA='b", "HOST_CXXFLAGS=\"-DA='b\" leaves a quote open"),
        ("-DA=\"b\\", "HOST_CXXFLAGS=\"-DA=\\\"b\\\\\" leaves a quote open"),
        ("-DOK -DA\\", "HOST_CXXFLAGS=\"-DOK -DA\\\\\" ends in a backslash that escapes nothing"),
    ] {
        let vars = [("HOST_CXXFLAGS", value), ("CC_SHELL_ESCAPED_FLAGS", "1")];
        let message = plan_of(&vars).err().unwrap();
        assert_eq!(
            message,
            format!(
                "all-tuples: {}, read as shell words since CC_SHELL_ESCAPED_FLAGS is set. Correct \
                 HOST_CXXFLAGS, or unset CC_SHELL_ESCAPED_FLAGS.",
                cause
            )
        );
    }
}

#[test]
fn unfit_flags_are_left_out_wherever_they_stand_and_named_with_their_variable() {
    // (flag, kept)
    let cases = [
        // rustc has no LTO plugin, and no sanitizer, coverage or profiling runtime.
        ("-flto", false),
        ("-flto=thin", false),
        ("-ffat-lto-objects", false),
        ("-fno-fat-lto-objects", false),
        ("-emit-llvm", false),
        ("-fsanitize=address,undefined", false),
        ("-fsanitize-recover=all", false),
        ("--coverage", false),
        ("-fprofile-arcs", false),
        ("-ftest-coverage", false),
        ("-fcs-profile-generate", false),
        ("-fprofile-generate=/tmp/profile", false),
        ("-fprofile-instr-generate", false),
        ("-fcoverage-mapping", false),
        ("-fsplit-stack", false),
        // The calling convention, layout and symbols across the C boundary.
        ("-mabi=ms", false),
        ("-mrtd", false),
        ("-mregparm=3", false),
        ("-msseregparm", false),
        ("-fcall-used-rbx", false),
        ("-fcall-saved-r12", false),
        ("-fpack-struct", false),
        ("-fpack-struct=2", false),
        ("-malign-double", false),
        ("-freg-struct-return", false),
        ("-fpcc-struct-return", false),
        ("-fshort-enums", false),
        ("-fshort-wchar", false),
        ("-mlong-double-128", false),
        ("-m96bit-long-double", false),
        ("-m128bit-long-double", false),
        ("-mfloat-abi=soft", false),
        ("-fleading-underscore", false),
        ("-mindirect-branch=thunk-extern", false),
        ("-mfunction-return=thunk-extern", false),
        ("-mretpoline-external-thunk", false),
        ("-mstack-arg-probe", false),
        ("-mfentry-name=__fentry__", false),
        ("-mstack-protector-guard-reg=gs", false),
        ("-fno-implicit-templates", false),
        // Another machine, no C headers, or no object of C++.
        ("-march=i686", false),
        ("-mcpu=cortex-a53", false),
        ("-mcmodel=kernel", false),
        ("-nostdinc", false),
        ("-mgeneral-regs-only", false),
        ("-mno-80387", false),
        ("-mno-fp-ret-in-387", false),
        ("-nostdlibinc", false),
        ("-M", false),
        ("-MM", false),
        ("-save-temps=cwd", false),
        ("-xc", false),
        ("-S", false),
        ("-E", false),
        ("-fsyntax-only", false),
        ("-save-temps", false),
        ("--target=wasm32-unknown-unknown", false),
        // What the core takes: undoing, using a profile, harmless or overridden flags.
        ("--target=x86_64-unknown-linux-gnu", true),
        ("-fno-lto", true),
        ("-fno-sanitize=all", true),
        ("-fprofile-use=/tmp/profile", true),
        ("-mno-red-zone", true),
        ("-mtune=native", true),
        ("-fno-pic", true),
        ("-m32", true),
        ("-MD", true),
        ("-Werror", true),
        ("-O2", true),
        ("-D_FORTIFY_SOURCE=2", true),
    ];
    for (flag, kept) in cases {
        let mut line = String::new();
        let words = [(flag.to_string(), "CXXFLAGS".to_string())];
        assert_eq!(keep(&words, HOST, &mut line).len() == 1, kept, "{}", flag);
        assert_eq!(line.is_empty(), kept, "{}: {}", flag, line);
    }
    // Each line of the flags file has its case above, and is left out by the
    // plan from CXX's words and from CXXFLAGS, and named with its variable.
    let flags_file = fs::read_to_string("core/core.flags").unwrap();
    for line in flags_file.lines().filter_map(|line| line.strip_prefix("unfit ")) {
        let (stem, any) = (line.trim_end_matches('*'), line.ends_with('*'));
        let covered = cases
            .iter()
            .any(|(flag, kept)| !kept && (*flag == line || (any && flag.starts_with(stem))));
        assert!(covered, "unfit {} has no case that it leaves out", line);
        let flag = if any { format!("{}x", stem) } else { stem.to_string() };
        let plan = plan_of(&[("CXX", &format!("g++ {} -DA", flag)), ("CXXFLAGS", &flag)]).unwrap();
        assert!(!plan.command.contains(&flag), "{}: {:?}", flag, plan.command);
        let named = format!(": {} (CXX) {} (CXXFLAGS)", flag, flag);
        assert!(plan.left_out.ends_with(&named), "{}: {}", flag, plan.left_out);
    }
    // Two-word flags go with their word; the line names each flag's variable.
    let words: Vec<(String, String)> = [
        ("-O1", "CXX"),
        ("-target", "HOST_CXXFLAGS"),
        ("wasm32-wasi", "HOST_CXXFLAGS"),
        ("-x", "CXXFLAGS"),
        ("c", "CXXFLAGS"),
        ("-target", "CXXFLAGS"),
        (HOST, "CXXFLAGS"),
        ("-flto=auto", "CXXFLAGS_x86_64_unknown_linux_gnu"),
        ("-g", "CXXFLAGS"),
    ]
    .iter()
    .map(|(word, name)| (word.to_string(), name.to_string()))
    .collect();
    let mut line = String::new();
    assert_eq!(keep(&words, HOST, &mut line), ["-O1", "-target", HOST, "-g"]);
    assert_eq!(
        line,
        "all-tuples: left out of the core's compile, which rustc loads: -target (HOST_CXXFLAGS) \
         wasm32-wasi (HOST_CXXFLAGS) -x (CXXFLAGS) c (CXXFLAGS) -flto=auto \
         (CXXFLAGS_x86_64_unknown_linux_gnu)"
    );
    // Through the plan too, from a compiler's own words.
    let plan = plan_of(&[("CXX", "g++ -flto"), ("CXXFLAGS", "-mabi=ms -O1")]).unwrap();
    assert!(!plan.command.iter().any(|word| word == "-flto" || word == "-mabi=ms"));
    assert!(plan.left_out.ends_with(": -flto (CXX) -mabi=ms (CXXFLAGS)"), "{}", plan.left_out);
}

#[cfg(not(target_env = "msvc"))]
#[test]
fn the_host_s_needs_come_last() {
    // (arch, os, pointer width, what comes before `-c`)
    let cases: &[(&str, &str, &str, &[&str])] = &[
        ("x86_64", "linux", "64", &["-fPIC", "-m64"]),
        ("x86", "linux", "32", &["-fPIC", "-m32"]),
        ("x86_64", "linux", "32", &["-fPIC", "-mx32"]),
        ("powerpc64", "linux", "64", &["-fPIC", "-m64"]),
        ("aarch64", "macos", "64", &["-fPIC"]),
        ("s390x", "linux", "64", &["-fPIC"]),
        ("x86_64", "windows", "64", &["-m64"]),
        ("x86", "windows", "32", &["-m32"]),
    ];
    for (arch, os, width, needs) in cases {
        let vars = [
            ("CARGO_CFG_TARGET_ARCH", *arch),
            ("CARGO_CFG_TARGET_OS", *os),
            ("CARGO_CFG_TARGET_POINTER_WIDTH", *width),
            ("CXXFLAGS", "-fno-pic -m64 -m32"),
        ];
        let command = plan_of(&vars).unwrap().command;
        let tail = &command[command.len() - 1 - needs.len()..command.len() - 1];
        assert_eq!(tail, *needs, "{} {} {}", arch, os, width);
    }
}

/// The first bytes of an ELF object: 32 or 64 bits, byte order, machine.
fn elf(bits: u8, big_endian: bool, machine: u16) -> [u8; 20] {
    let mut header = [0u8; 20];
    header[..4].copy_from_slice(b"\x7fELF");
    header[4] = if bits == 32 { 1 } else { 2 };
    header[5] = if big_endian { 2 } else { 1 };
    let bytes = if big_endian { machine.to_be_bytes() } else { machine.to_le_bytes() };
    header[18..20].copy_from_slice(&bytes);
    header
}

/// The first bytes of a COFF object, or (with the magic) of a Mach-O one.
fn coff_or_macho(magic: &[u8], machine: u32) -> [u8; 20] {
    let mut header = [0u8; 20];
    header[..magic.len()].copy_from_slice(magic);
    header[magic.len()..magic.len() + 4].copy_from_slice(&machine.to_le_bytes());
    header
}

/// Whether a host takes `header` as its own object.
fn takes(header: &[u8], arch: &str, os: &str, width: &str, endian: &str) -> bool {
    let family = if os == "windows" { "windows" } else { "unix" };
    let vars = cargo_env(&[
        ("CARGO_CFG_TARGET_ARCH", arch),
        ("CARGO_CFG_TARGET_OS", os),
        ("CARGO_CFG_TARGET_FAMILY", family),
        ("CARGO_CFG_TARGET_POINTER_WIDTH", width),
        ("CARGO_CFG_TARGET_ENDIAN", endian),
    ]);
    let env = |name: &str| value_of(&vars, name);
    own_object(header, &env)
}

#[test]
fn each_host_takes_its_own_objects_alone() {
    // The machine numbers as the ELF, PE and Mach-O formats define them,
    // written here again so that a slip in the script's table shows.
    // (arch, pointer width, byte order, ELF, COFF, Mach-O)
    let hosts = [
        ("x86_64", "64", "little", 62, 0x8664, 0x0100_0007),
        ("x86", "32", "little", 3, 0x14c, 7),
        ("aarch64", "64", "little", 183, 0xaa64, 0x0100_000c),
        ("arm", "32", "little", 40, 0x1c4, 12),
        ("riscv64", "64", "little", 243, 0x5064, 0),
        ("powerpc64", "64", "big", 21, 0, 0),
        ("s390x", "64", "big", 22, 0, 0),
        ("loongarch64", "64", "little", 258, 0x6264, 0),
    ];
    assert_eq!(hosts.len(), MACHINES.len());
    for (arch, width, endian, elf_number, coff, macho) in hosts {
        let (bits, big) = (if width == "32" { 32 } else { 64 }, endian == "big");
        assert!(takes(&elf(bits, big, elf_number), arch, "linux", width, endian), "{}", arch);
        // Another machine, the other word size, the other byte order.
        let other = if arch == "x86_64" { 183 } else { 62 };
        assert!(!takes(&elf(bits, big, other), arch, "linux", width, endian), "{}", arch);
        assert!(!takes(&elf(96 - bits, big, elf_number), arch, "linux", width, endian), "{}", arch);
        assert!(!takes(&elf(bits, !big, elf_number), arch, "linux", width, endian), "{}", arch);
        if coff != 0 {
            assert!(takes(&coff_or_macho(&[], coff), arch, "windows", width, endian), "{}", arch);
            assert!(!takes(&coff_or_macho(&[], other.into()), arch, "windows", width, endian));
        }
        if macho != 0 {
            let header = coff_or_macho(&[0xcf, 0xfa, 0xed, 0xfe], macho);
            assert!(takes(&header, arch, "macos", width, endian), "{}", arch);
        }
    }
    let linux = |header: &[u8]| takes(header, "x86_64", "linux", "64", "little");
    // x32 is the host's machine in 32 bits; a COFF object, bitcode or nothing is no ELF object.
    assert!(takes(&elf(32, false, 62), "x86_64", "linux", "32", "little"));
    assert!(!linux(&coff_or_macho(&[], 0x8664)));
    assert!(!linux(b"BC\xc0\xde and more bytes"));
    assert!(!linux(&[]));
    // A bigobj COFF object names its machine further in; a universal Mach-O
    // file holds several; AIX's XCOFF is not read.
    assert!(takes(&coff_or_macho(&[0, 0, 0xff, 0xff], 0), "x86_64", "windows", "64", "little"));
    assert!(takes(&[0xca, 0xfe, 0xba, 0xbe, 0, 0, 0, 2], "aarch64", "macos", "64", "little"));
    assert!(takes(&elf(64, false, 183), "powerpc64", "aix", "64", "big"));
}

#[test]
fn a_foreign_object_is_blamed_on_the_variable_that_chose_the_compiler() {
    let mingw = "x86_64-w64-mingw32-g++";
    // (variables, the chooser and the variable to set, as the line names them)
    let cases: &[(Vars, &str, &str)] = &[
        (&[("CXX", mingw)], "CXX=\"x86_64-w64-mingw32-g++\"", "HOST_CXX"),
        (&[("HOST_CXX", mingw), ("CXX", "g++")], "HOST_CXX=\"x86_64-w64-mingw32-g++\"", "HOST_CXX"),
        (
            &[("CXX_x86_64_unknown_linux_gnu", mingw), ("HOST_CXX", "g++")],
            "CXX_x86_64_unknown_linux_gnu=\"x86_64-w64-mingw32-g++\"",
            "CXX_x86_64_unknown_linux_gnu",
        ),
        (
            &[("CXX_x86_64-unknown-linux-gnu", mingw), ("CXX_x86_64_unknown_linux_gnu", "g++")],
            "CXX_x86_64-unknown-linux-gnu=\"x86_64-w64-mingw32-g++\"",
            "CXX_x86_64-unknown-linux-gnu",
        ),
        (&[("HOST_CXX", " "), ("CXX", mingw)], "HOST_CXX=\"\"", "HOST_CXX"),
        (&[("CXXFLAGS", "-m32")], "the default `c++`", "HOST_CXX"),
    ];
    for (vars, chooser, fix) in cases {
        assert_eq!(
            plan_of(vars).unwrap().foreign,
            format!(
                "all-tuples: {} compiled the C++ core for another machine than this one \
                 (x86_64-unknown-linux-gnu), where proc macros run. Set {} to a compiler for it.",
                chooser, fix
            )
        );
    }
}

#[test]
fn the_units_hold_every_source_of_the_core_once() {
    fn sources(dir: &Path, found: &mut Vec<String>) {
        for entry in fs::read_dir(dir).unwrap() {
            let path = entry.unwrap().path();
            if path.is_dir() && !path.ends_with("units") {
                sources(&path, found);
            } else if path.extension().map_or(false, |extension| extension == "cpp") {
                let relative = path.strip_prefix("core").unwrap().to_string_lossy();
                found.push(relative.replace('\\', "/"));
            }
        }
    }
    let mut found = Vec::new();
    sources(Path::new("core"), &mut found);
    let mut included = Vec::new();
    for unit in UNITS {
        let text = fs::read_to_string(format!("core/units/{}.cpp", unit)).unwrap();
        for line in text.lines() {
            if let Some(file) = line.strip_prefix("#include \"") {
                included.push(file.trim_end_matches('"').to_string());
            }
        }
    }
    found.sort();
    included.sort();
    assert_eq!(included, found);
}

/// The machine that the tests run on, as rustc names it.
fn real_host() -> String {
    let rustc = env::var_os("RUSTC").unwrap_or_else(|| "rustc".into());
    let output = Command::new(rustc).arg("-vV").output().unwrap();
    let text = String::from_utf8_lossy(&output.stdout).into_owned();
    text.lines().find_map(|line| line.strip_prefix("host: ")).unwrap_or(HOST).to_string()
}

/// A copy of the package, built by cargo: whether each build reruns the
/// build script.
struct Package {
    root: PathBuf,
    vars: Vec<(String, String)>,
    host: String,
}

impl Package {
    fn new(name: &str) -> Package {
        let root = Path::new(env!("CARGO_TARGET_TMPDIR")).join(name);
        let _ = fs::remove_dir_all(&root);
        fs::create_dir_all(&root).unwrap();
        for path in ["Cargo.toml", "Cargo.lock", "build.rs", "src", "core"] {
            copy(Path::new(path), &root.join(path));
        }
        Package { root, vars: Vec::new(), host: real_host() }
    }

    /// Builds: whether it succeeded, and what cargo printed.
    fn build(&self) -> (bool, String) {
        let cargo = env::var_os("CARGO").unwrap_or_else(|| "cargo".into());
        let mut command = Command::new(cargo);
        command.args(["check", "--lib", "-v"]).current_dir(&self.root);
        command.env("CARGO_TARGET_DIR", self.root.join("target"));
        for name in variables(&self.host).iter().chain(&["CARGO_BUILD_RUSTC_WRAPPER".to_string()]) {
            command.env_remove(name);
        }
        for (name, value) in &self.vars {
            command.env(name, value);
        }
        let output = command.output().unwrap();
        (output.status.success(), String::from_utf8_lossy(&output.stderr).into_owned())
    }

    /// Builds, and tells whether the build script ran.
    fn reruns(&self) -> bool {
        let (built, text) = self.build();
        assert!(built, "{}", text);
        text.lines().any(|line| {
            line.trim_start().starts_with("Running") && line.contains("build-script-build")
        })
    }

    fn edit(&self, file: &str) {
        let path = self.root.join(file);
        let mut text = fs::read_to_string(&path).unwrap_or_default();
        text.push('\n');
        fs::write(path, text).unwrap();
    }
}

fn copy(from: &Path, to: &Path) {
    if from.is_dir() {
        fs::create_dir_all(to).unwrap();
        for entry in fs::read_dir(from).unwrap() {
            let entry = entry.unwrap();
            copy(&entry.path(), &to.join(entry.file_name()));
        }
    } else if from.exists() {
        fs::copy(from, to).unwrap();
    }
}

#[test]
fn each_variable_read_and_each_file_of_the_core_reruns_the_build_script_and_nothing_else() {
    let mut package = Package::new("rerun");
    assert!(package.reruns(), "the first build ran no build script");
    assert!(!package.reruns(), "a build with nothing changed reran the build script");
    // Each variable, set in turn to what changes nothing else.
    let compiler = if cfg!(target_env = "msvc") { "cl" } else { "c++" };
    for name in variables(&package.host) {
        let value = match name.as_str() {
            name if name.starts_with("CXXFLAGS") || name == "HOST_CXXFLAGS" => "-O0",
            name if name.contains("CXX") => compiler,
            "CC_SHELL_ESCAPED_FLAGS" => "1",
            _ => "0",
        };
        let value = if name == "RUSTC_WRAPPER" { "" } else { value };
        package.vars.push((name.clone(), value.to_string()));
        assert!(package.reruns(), "setting {} did not rerun the build script", name);
    }
    for file in [
        "core/units/a.cpp",
        "core/support/str.hpp",
        "core/tokens/abi.h",
        "core/core.flags",
        "build.rs",
        "core/reading/new.hpp",
    ] {
        package.edit(file);
        assert!(package.reruns(), "editing {} did not rerun the build script", file);
    }
    package.edit("src/lib.rs");
    assert!(!package.reruns(), "editing src/lib.rs reran the build script");
}

#[test]
fn a_build_that_cannot_make_a_core_for_the_host_stops_with_one_line_naming_its_cause() {
    let mut package = Package::new("stops");
    let underscored = format!("CXX_{}", package.host.replace(['-', '.'], "_"));
    let mut cases = vec![
        // Found missing at its start, or (under an emulator) exiting with 127,
        // as `env` does for a program that it cannot find.
        ("CXX".to_string(), "no-such-c++", "CXX=\"no-such-c++\" could not be run".to_string()),
        (
            "CXX".to_string(),
            "env no-such-c++",
            "none was found: CXX=\"env no-such-c++\" could not be run (exit status: 127)"
                .to_string(),
        ),
        (
            "CXX".to_string(),
            "no-such-c++",
            "Install one (g++ on Debian, Ubuntu, Alpine; gcc-c++ on Fedora; `xcode-select \
             --install` on macOS; on Windows, the C++ workload of the Visual Studio Build \
             Tools), or set CXX to its path."
                .to_string(),
        ),
        (
            "CC_FORCE_DISABLE".to_string(),
            "1",
            "CC_FORCE_DISABLE=\"1\" forbids running a C or C++ compiler".to_string(),
        ),
    ];
    let cross = "x86_64-w64-mingw32-g++";
    if cfg!(target_os = "linux")
        && Command::new(cross)
            .arg("--version")
            .output()
            .map_or(false, |output| output.status.success())
    {
        let foreign = "CXX=\"x86_64-w64-mingw32-g++\" compiled the C++ core for another machine";
        cases.push(("CXX".to_string(), cross, foreign.to_string()));
        // The line names the variable that the build read.
        let fix = format!("proc macros run. Set {} to a compiler for it.", underscored);
        cases.push((underscored.clone(), cross, fix));
    }
    for (name, value, message) in cases {
        package.vars = vec![(name.to_string(), value.to_string())];
        let (built, text) = package.build();
        assert!(!built, "{}={} built", name, value);
        let last = text.lines().rev().find(|line| line.contains("error:")).unwrap_or("");
        assert!(last.contains(&message), "{}={}: {}", name, value, text);
    }
}
