#!/usr/bin/env python3
"""Hostile inputs through the real compiler: one `all_tuples!` call against
`noop!` (bench/noop-macro, which drops its input) and `walk!` (bench/walk-macro, which takes
every top-level token and drops them) on the same tokens, and against `noop!`
followed by the call's expansion written out by hand (what the compiler pays
for the output), and against `walk!` followed by `echo!` around that written
expansion (bench/walk-macro: it copies its input token by token and expands to
the copy, as a macro hands its output back; it also pays for lexing and taking
the written text, which the crate does not). Wall time of `rustc --emit=metadata` on the using crate,
median of rounds in rotating order. Target: the crate within 2x the no-op
macro. Standard library only.
"""

import argparse
import statistics
import subprocess
import sys
import time
from pathlib import Path

from conditions import Conditions

TARGET = 2.0

PREFIXES = [f"P{i}" for i in range(10_000)]


def expansion(start, end, prefixes):
    """The calls that `m, START, END, prefixes` expands to, for two or more prefixes."""
    calls = []
    for arity in range(start, end + 1):
        elements = ("(" + ", ".join(f"{prefix}{i}" for prefix in prefixes) + ")"
                    for i in range(arity))
        calls.append(f"m!({', '.join(elements)});")
    return " ".join(calls)


# name: the arguments of the call, all on one line, and its expansion.
WORKLOADS = {
    "tail-1m": lambda: ("m, 0, 0, T; " + "x, " * 500_000, "m!();"),
    "tail-40k": lambda: ("m, 0, 0, T; " + "x, " * 20_000, "m!();"),
    "prefixes-10k": lambda: ("m, 1, 2, " + ", ".join(PREFIXES), expansion(1, 2, PREFIXES)),
    "nested-10k": lambda: ("m, 0, 0, T; " + "(" * 10_000 + "x" + ")" * 10_000, "m!();"),
}

PREAMBLE = "macro_rules! m { ($($t:tt)*) => {}; }\n"


def real_rustc():
    sysroot = subprocess.run(["rustc", "--print", "sysroot"], check=True,
                             capture_output=True, text=True).stdout.strip()
    return str(Path(sysroot) / "bin" / "rustc")


def metadata_command(rustc, source, externs, out_dir):
    """rustc checking `source` as a library crate, with `externs` (name: path)."""
    command = [rustc, "--edition", "2021", "--crate-type", "lib", "--emit=metadata",
               "--out-dir", str(out_dir), str(source)]
    for name, path in externs.items():
        command += ["--extern", f"{name}={path}"]
    return command


def compile_once(rustc, source, externs, out_dir):
    command = metadata_command(rustc, source, externs, out_dir)
    start = time.perf_counter()
    done = subprocess.run(command, capture_output=True, text=True)
    elapsed = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit(f"hostile: {source} does not compile:\n{done.stderr[-2000:]}")
    return elapsed


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--macro-crate", required=True)
    parser.add_argument("--noop-crate", required=True)
    parser.add_argument("--walk-crate", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--results", required=True)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("workloads", nargs="*", default=list(WORKLOADS))
    args = parser.parse_args()

    rustc = real_rustc()
    work = Path(args.work)
    work.mkdir(parents=True, exist_ok=True)
    externs = {"all_tuples": args.macro_crate, "noop": args.noop_crate, "walk": args.walk_crate}
    variants = (("crate", "::all_tuples::all_tuples!"), ("noop", "::noop::noop!"),
                ("walk", "::walk::walk!"), ("hand", "::noop::noop!"), ("echo", "::walk::walk!"))
    rows = ["| workload | crate s | no-op s | walk s | by hand s | echo s | crate / no-op"
            " | walk / no-op | echo / no-op | crate / echo |",
            "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|"]
    missed = []
    conditions = Conditions("one compile at a time", [rustc])
    for name in args.workloads:
        arguments, expanded = WORKLOADS[name]()
        sources = {}
        for variant, call in variants:
            path = work / f"{name}-{variant}.rs"
            written = {"hand": expanded + "\n",
                       "echo": "::walk::echo! {\n" + expanded + "\n}\n"}.get(variant, "")
            path.write_text(f"{PREAMBLE}{call}({arguments});\n{written}")
            sources[variant] = path
        times = {variant: [] for variant, _ in variants}
        names = list(times)
        for round_index in range(args.rounds):
            # Rotate the order each round so no variant always runs first.
            shift = round_index % len(names)
            for variant in names[shift:] + names[:shift]:
                times[variant].append(compile_once(rustc, sources[variant], externs, work))
        crate = statistics.median(times["crate"])
        noop = statistics.median(times["noop"])
        walk = statistics.median(times["walk"])
        hand = statistics.median(times["hand"])
        echo = statistics.median(times["echo"])
        ratio = crate / noop
        rows.append(f"| {name} | {crate:.3f} | {noop:.3f} | {walk:.3f} | {hand:.3f} | {echo:.3f}"
                    f" | {ratio:.2f} | {walk / noop:.2f} | {echo / noop:.2f} | {crate / echo:.2f} |")
        print(rows[-1], flush=True)
        if ratio > TARGET:
            missed.append(name)
    rows += ["", f"rounds: {args.rounds}, medians; " + conditions.line()]
    print(rows[-1])
    Path(args.results).write_text("\n".join(rows) + "\n")
    if missed:
        sys.exit(f"hostile: above {TARGET}x the no-op macro: {', '.join(missed)}")


if __name__ == "__main__":
    main()
