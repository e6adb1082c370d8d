//! Whether an object that the compiler wrote is one that the host loads: its
//! format, word size, byte order and machine, read from its first bytes.

/// An object's format, word size (ELF only, else 0), byte order and machine number.
#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub struct ObjectKind {
    pub format: &'static str,
    pub bits: u8,
    pub little_endian: bool,
    pub machine: u32,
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

/// The bytes of an object's header that `kind` reads.
pub const HEADER: usize = 20;

/// What an object that the host loads says of itself, as cargo describes the
/// host (`CARGO_CFG_TARGET_*`); None where it is not known, and not checked.
pub fn expected(
    arch: &str,
    os: &str,
    family: &str,
    pointer_width: &str,
    endian: &str,
) -> Option<ObjectKind> {
    let mut found = None;
    for machine in MACHINES {
        if machine.arch == arch {
            found = Some(machine);
        }
    }
    let machine = found?;
    let (format, bits, number) = match os {
        "windows" => ("COFF", 0, machine.coff),
        "macos" => ("Mach-O", 0, machine.macho),
        // AIX writes XCOFF.
        "aix" => return None,
        _ if family.split(',').any(|name| name == "unix") => {
            ("ELF", if pointer_width == "32" { 32 } else { 64 }, machine.elf)
        }
        _ => return None,
    };
    Some(ObjectKind { format, bits, little_endian: endian != "big", machine: number })
}

/// What the first bytes of an object say it is.
pub fn kind(header: &[u8; HEADER]) -> ObjectKind {
    let kind =
        |format, bits, little_endian, machine| ObjectKind { format, bits, little_endian, machine };
    let little = |at: usize| u32::from(header[at]) | u32::from(header[at + 1]) << 8;
    let bits = if header[4] == 1 { 32 } else { 64 };
    match header[..4] {
        [0x7f, b'E', b'L', b'F'] if header[5] == 1 => kind("ELF", bits, true, little(18)),
        [0x7f, b'E', b'L', b'F'] => {
            kind("ELF", bits, false, u32::from(header[18]) << 8 | u32::from(header[19]))
        }
        [0xcf, 0xfa, 0xed, 0xfe] | [0xce, 0xfa, 0xed, 0xfe] => {
            kind("Mach-O", 0, true, little(4) | little(6) << 16)
        }
        [b'B', b'C', 0xc0, 0xde] | [0xde, 0xc0, 0x17, 0x0b] => {
            kind("LLVM bitcode, not machine code", 0, true, 0)
        }
        [0, b'a', b's', b'm'] => kind("a WebAssembly object", 0, true, 0),
        _ => kind("COFF", 0, true, little(0)),
    }
}

/// Whether the object of `header` is one that a host expecting `expected`
/// loads; if not, what it is instead, in words.
pub fn check(header: &[u8; HEADER], expected: ObjectKind) -> Result<(), String> {
    let found = kind(header);
    // A bigobj or /GL object names its machine elsewhere, and link.exe reads
    // it; a universal Mach-O file holds one object per machine.
    let anonymous = found.format == "COFF" && found.machine == 0 && header[2..4] == [0xff, 0xff];
    let universal = header[..4] == [0xca, 0xfe, 0xba, 0xbe];
    if found == expected || anonymous || universal {
        return Ok(());
    }
    let mut machine = format!("machine {:#x}", found.machine);
    for known in MACHINES {
        let number = match found.format {
            "ELF" => known.elf,
            "COFF" => known.coff,
            _ => known.macho,
        };
        if number == found.machine {
            machine = known.arch.to_string();
        }
    }
    Err(match found.format {
        "ELF" => format!("a {}-bit ELF object for {}", found.bits, machine),
        "COFF" | "Mach-O" => format!("a {} object for {}", found.format, machine),
        format => format.to_string(),
    })
}
