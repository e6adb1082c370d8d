//! The build script's decisions, as plain functions: which of cc's flags the
//! core's compile keeps and which variable brought them, which variables cc
//! reads, what the host needs last, which objects the host loads, and how the
//! files make units.

#[allow(dead_code)]
#[path = "../build/flags.rs"]
mod flags;
#[allow(dead_code)]
#[path = "../build/messages.rs"]
mod messages;
#[allow(dead_code)]
#[path = "../build/objects.rs"]
mod objects;
#[allow(dead_code)]
#[path = "../build/units.rs"]
mod units;

const HOST: &str = "x86_64-unknown-linux-gnu";

#[test]
fn unfit_flags_are_left_out_in_every_form() {
    // (flag, kept)
    let cases = [
        ("-flto", false),
        ("-flto=auto", false),
        ("-flto=thin", false),
        ("-ffat-lto-objects", false),
        ("-fno-fat-lto-objects", false),
        ("-fsanitize=address", false),
        ("-fsanitize=address,undefined", false),
        ("-fsanitize-recover=all", false),
        ("--coverage", false),
        ("-fprofile-arcs", false),
        ("-ftest-coverage", false),
        ("-fprofile-generate", false),
        ("-fprofile-generate=/tmp/profile", false),
        ("-fprofile-instr-generate", false),
        ("-fprofile-instr-generate=/tmp/x.profraw", false),
        ("-fcs-profile-generate=/tmp/p", false),
        ("-fcoverage-mapping", false),
        // What the core can take: undoing, using a profile, and the rest.
        ("-fno-lto", true),
        ("-fno-sanitize=all", true),
        ("-fprofile-use=/tmp/profile", true),
        ("-O2", true),
        ("-g", true),
        ("-fno-pic", true),
        ("-m32", true),
        ("-D_FORTIFY_SOURCE=2", true),
    ];
    for (flag, kept) in cases {
        assert_eq!(flags::keep(&[flag], HOST), [kept], "{}", flag);
    }
}

#[test]
fn target_flags_are_left_out_unless_they_name_the_host() {
    // (cc's arguments, which it keeps)
    let cases: &[(&[&str], &[bool])] = &[
        (&["--target=wasm32-unknown-unknown", "-O1"], &[false, true]),
        (&["--target=x86_64-linux-gnux32"], &[false]),
        (&["-target", "wasm32-unknown-unknown", "-O1"], &[false, false, true]),
        (&["--target", "aarch64-linux-gnu", "-g"], &[false, false, true]),
        (&["--target=x86_64-unknown-linux-gnu", "-g"], &[true, true]),
        (&["-target", "x86_64-unknown-linux-gnu"], &[true, true]),
        // A trailing two-word flag without its word.
        (&["-O1", "-target"], &[true, false]),
        (&["-flto", "--target=wasm32-wasi", "-fPIC"], &[false, false, true]),
    ];
    for (args, kept) in cases {
        assert_eq!(flags::keep(args, HOST), *kept, "{:?}", args);
    }
}

#[test]
fn cc_reads_each_variable_under_its_host_or_target_names() {
    assert_eq!(
        flags::variable_names("CXXFLAGS", HOST, false),
        [
            "CXXFLAGS_x86_64-unknown-linux-gnu",
            "CXXFLAGS_x86_64_unknown_linux_gnu",
            "HOST_CXXFLAGS",
            "CXXFLAGS"
        ]
    );
    assert_eq!(
        flags::variable_names("CXX", "aarch64-unknown-linux-gnu", true),
        ["CXX_aarch64-unknown-linux-gnu", "CXX_aarch64_unknown_linux_gnu", "TARGET_CXX", "CXX"]
    );
    for base in flags::PER_TARGET {
        assert_eq!(flags::variable_names(base, HOST, false)[2], format!("HOST_{}", base));
    }
}

#[test]
fn the_host_needs_come_last_for_its_word_size_and_shared_objects() {
    // (arch, os, pointer width, flags)
    let cases: &[(&str, &str, &str, &[&str])] = &[
        ("x86_64", "linux", "64", &["-fPIC", "-m64"]),
        ("x86", "linux", "32", &["-fPIC", "-m32"]),
        ("x86_64", "linux", "32", &["-fPIC", "-mx32"]),
        ("powerpc64", "linux", "64", &["-fPIC", "-m64"]),
        ("aarch64", "linux", "64", &["-fPIC"]),
        ("s390x", "linux", "64", &["-fPIC"]),
        ("aarch64", "macos", "64", &["-fPIC"]),
        ("x86_64", "windows", "64", &["-m64"]),
        ("x86", "windows", "32", &["-m32"]),
    ];
    for (arch, os, width, needs) in cases {
        assert_eq!(flags::host_needs(arch, os, width), *needs, "{} {} {}", arch, os, width);
    }
}

#[test]
fn a_left_out_flag_is_named_with_the_variable_that_brought_it() {
    let variables = [
        ("CXXFLAGS_x86_64_unknown_linux_gnu".to_string(), "-g".to_string()),
        ("HOST_CXXFLAGS".to_string(), "-O1 -flto=auto".to_string()),
        ("CXXFLAGS".to_string(), "-flto\t-fsanitize=address".to_string()),
        ("CXX".to_string(), "g++ '--coverage'".to_string()),
    ];
    // (flag, the variable named)
    let cases = [
        ("-flto", Some("CXXFLAGS")),
        ("-flto=auto", Some("HOST_CXXFLAGS")),
        ("-fsanitize=address", Some("CXXFLAGS")),
        // Quoted, as CC_SHELL_ESCAPED_FLAGS lets cc read it.
        ("--coverage", Some("CXX")),
        ("-fsanitize", None),
        // cc adds `-flto=thin` itself under `-Clinker-plugin-lto`.
        ("-flto=thin", None),
    ];
    for (flag, named) in cases {
        assert_eq!(flags::origin(flag, &variables), named, "{}", flag);
    }
    let line = messages::left_out(&[("-flto", Some("HOST_CXXFLAGS")), ("-flto=thin", None)]);
    assert!(line.ends_with(": -flto (HOST_CXXFLAGS) -flto=thin (from cc)"), "{}", line);
}

#[test]
fn the_crate_builds_the_core_quiet_and_contributors_with_warnings() {
    let file = include_str!("../core/core.flags");
    let gnu = flags::core_flags(file, false);
    assert!(gnu.contains(&"-std=c++17") && gnu.contains(&"-fno-exceptions"), "{:?}", gnu);
    assert_eq!(gnu.last(), Some(&"-w"));
    assert!(!gnu.iter().any(|flag| flag.starts_with("-W")), "{:?}", gnu);
    let msvc = flags::core_flags(file, true);
    assert!(msvc.contains(&"/std:c++17") && msvc.contains(&"/W0"), "{:?}", msvc);
    assert!(!msvc.contains(&"/W4"), "{:?}", msvc);
    assert_eq!(flags::opt_level(file), 0);
}

#[test]
fn cc_switches_read_as_cc_reads_them() {
    for (value, on) in [
        (None, false),
        (Some(""), false),
        (Some("0"), false),
        (Some("no"), false),
        (Some("false"), false),
        (Some("1"), true),
        (Some("yes"), true),
        (Some("true"), true),
    ] {
        assert_eq!(flags::switch_on(value), on, "{:?}", value);
    }
}

/// The first bytes of an ELF object: 32 or 64 bits, byte order, machine.
fn elf(bits: u8, little_endian: bool, machine: u16) -> [u8; objects::HEADER] {
    let mut header = [0u8; objects::HEADER];
    header[..4].copy_from_slice(b"\x7fELF");
    header[4] = if bits == 32 { 1 } else { 2 };
    header[5] = if little_endian { 1 } else { 2 };
    let bytes = if little_endian { machine.to_le_bytes() } else { machine.to_be_bytes() };
    header[18..20].copy_from_slice(&bytes);
    header
}

/// The first bytes of a COFF object for `machine`.
fn coff(machine: u16) -> [u8; objects::HEADER] {
    let mut header = [0u8; objects::HEADER];
    header[..2].copy_from_slice(&machine.to_le_bytes());
    header
}

#[test]
fn an_object_is_refused_unless_the_host_loads_it() {
    let linux =
        |arch, width, endian| objects::expected(arch, "linux", "unix", width, endian).unwrap();
    let x86_64 = linux("x86_64", "64", "little");
    let windows = objects::expected("x86_64", "windows", "windows", "64", "little").unwrap();
    let mut bitcode = [0u8; objects::HEADER];
    bitcode[..4].copy_from_slice(b"BC\xc0\xde");
    let mut wasm = [0u8; objects::HEADER];
    wasm[..4].copy_from_slice(b"\0asm");
    let mut bigobj = coff(0);
    bigobj[2..4].copy_from_slice(&[0xff, 0xff]);
    // (object, host, what it is when refused)
    let cases: &[([u8; objects::HEADER], objects::ObjectKind, Option<&str>)] = &[
        (elf(64, true, 62), x86_64, None),
        // x32: the host's machine, another word size.
        (elf(32, true, 62), x86_64, Some("a 32-bit ELF object for x86_64")),
        (elf(32, true, 3), x86_64, Some("a 32-bit ELF object for x86")),
        (elf(64, true, 183), x86_64, Some("a 64-bit ELF object for aarch64")),
        (elf(32, true, 3), linux("x86", "32", "little"), None),
        (elf(64, false, 22), linux("s390x", "64", "big"), None),
        // The machine's number read in the other byte order.
        (elf(64, true, 22), linux("s390x", "64", "big"), Some("a 64-bit ELF object for s390x")),
        (coff(0x8664), x86_64, Some("a COFF object for x86_64")),
        (bitcode, x86_64, Some("LLVM bitcode, not machine code")),
        (wasm, x86_64, Some("a WebAssembly object")),
        (coff(0x8664), windows, None),
        (bigobj, windows, None),
        (coff(0xaa64), windows, Some("a COFF object for aarch64")),
    ];
    for (header, host, refused) in cases {
        assert_eq!(
            objects::check(header, *host).err().as_deref(),
            *refused,
            "{:?} on {:?}",
            header,
            host
        );
    }
    assert_eq!(objects::expected("sparc64", "linux", "unix", "64", "big"), None);
}

#[test]
fn the_units_are_the_same_whatever_the_order_of_the_files() {
    let files: Vec<(u64, String)> =
        (0..9u64).map(|at| (100 + at % 3 * 50, format!("dir/file{}.cpp", at))).collect();
    let mut reversed = files.clone();
    reversed.reverse();
    let units = units::split(files.clone());
    assert_eq!(units, units::split(reversed));
    assert_eq!(units.len(), units::UNITS);
    let mut included: Vec<&str> = units.iter().flat_map(|unit| unit.lines()).collect();
    included.sort_unstable();
    let mut expected: Vec<String> =
        files.iter().map(|(_, file)| format!("#include \"{}\"", file)).collect();
    expected.sort_unstable();
    assert_eq!(included, expected);
    // Fewer files than units: no empty unit.
    assert_eq!(units::split(vec![(1, "a.cpp".to_string())]), ["#include \"a.cpp\"\n"]);
}

#[test]
fn a_foreign_object_names_the_variable_that_chose_the_compiler() {
    let message = messages::not_for_host(
        HOST,
        "a COFF object for x86_64",
        Some(("CXX", "x86_64-w64-mingw32-g++")),
    );
    assert!(
        message.contains("CXX=\"x86_64-w64-mingw32-g++\" compiled the C++ core into a COFF object"),
        "{}",
        message
    );
    assert!(message.contains("Set HOST_CXX (or CXX_x86_64_unknown_linux_gnu)"), "{}", message);
}
