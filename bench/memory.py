#!/usr/bin/env python3
"""Memory at the size limits: for the heaviest calls the limits admit, the
compiler's peak RSS compiling one call (`rustc --emit=metadata`, the macro
crate as a user's build makes it) and the core's own peak (bench/core_peak.cpp:
every byte the core takes from malloc during the call) against the answer it
hands to the host. Targets: the compiler below 1.5 GB, the core below twice
its answer. Standard library only.
"""

import argparse
import os
import subprocess
import sys
from pathlib import Path

from conditions import Conditions
from hostile import metadata_command, real_rustc

COMPILER_TARGET = 1.5e9
CORE_TARGET = 2.0

# (macro, arguments): one long arity without prefixes for each macro, and the
# longest full range with one prefix.
CALLS = [
    ("all_tuples", "sink, 8388559, 8388559,"),
    ("all_tuples_with_size", "sink, 8388559, 8388559,"),
    ("all_tuples_enumerated", "sink, 2097139, 2097139,"),
    ("all_tuples", "sink, 0, 4070, T"),
]

PREAMBLE = ('#![recursion_limit = "4096"]\n#![allow(unused)]\n'
            "macro_rules! sink { ($($t:tt)*) => {}; }\n")


def peak_rss(command):
    """Runs `command`, failing on error; its peak RSS in bytes."""
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(process.pid, 0)
    stderr = process.stderr.read().decode(errors="replace")
    process.stderr.close()
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"memory: {' '.join(command[:3])} ... failed:\n{stderr[-2000:]}")
    return usage.ru_maxrss * 1024


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--macro-crate", required=True)
    parser.add_argument("--core-peak", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--results", required=True)
    args = parser.parse_args()

    rustc = real_rustc()
    work = Path(args.work)
    work.mkdir(parents=True, exist_ok=True)
    rows = ["| call | compiler | core | answer | core / answer |", "|---|---:|---:|---:|---:|"]
    missed = []
    mib = 1 << 20
    conditions = Conditions("one compile at a time", [rustc])
    for macro, arguments in CALLS:
        call = f"{macro}!({arguments})"
        source = work / "call.rs"
        source.write_text(f"{PREAMBLE}::all_tuples::{call};\n")
        compiler = peak_rss(metadata_command(rustc, source, {"all_tuples": args.macro_crate}, work))
        done = subprocess.run([args.core_peak, macro, arguments],
                              check=True, capture_output=True, text=True)
        core, answer = (int(field) for field in done.stdout.split())
        rows.append(f"| `{call}` | {compiler / mib:.0f} MiB | {core / mib:.0f} MiB | "
                    f"{answer / mib:.0f} MiB | {core / answer:.2f} |")
        print(rows[-1], flush=True)
        if compiler >= COMPILER_TARGET or core >= CORE_TARGET * answer:
            missed.append(call)
    rows += ["", conditions.line()]
    print(rows[-1])
    Path(args.results).write_text("\n".join(rows) + "\n")
    if missed:
        print("memory: above target: " + ", ".join(missed))


if __name__ == "__main__":
    main()
