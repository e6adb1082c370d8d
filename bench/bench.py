#!/usr/bin/env python3
"""Expansion and build benchmarks of all-tuples against hand-written code.

`expansion`: generates one using crate per workload and variant, checks that
the variants produce the same invocations, then measures the compiler on the
using crate alone: instructions (cachegrind, one run per case), wall time and
peak RSS (rounds that alternate the variants), and, with a nightly compiler,
the parse and expansion passes. `build`: clean builds of a user crate of this
crate, of a zero-dependency proc macro, of that macro with a build script that
compiles an empty C++ file with `cc` (the floor that keeping `cc` sets) and of
a syn + quote proc macro, at several job counts, alternated. Standard library only.
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

from conditions import Conditions

BENCH = Path(__file__).resolve().parent
TEMPLATES = BENCH / "templates"
VARIANTS = ("literal", "macro_rules", "crate")
GNU_TIME = "/usr/bin/time"

# name: (template, inner macro, prefixes, end); every workload starts at 1.
WORKLOADS = {
    "sink2-16": ("sink", "sink", ("P", "p"), 16),
    "sink2-64": ("sink", "sink", ("P", "p"), 64),
    "sink2-256": ("sink", "sink", ("P", "p"), 256),
    "sink1-1024": ("sink", "sink", ("T",), 1024),
    "trait-16": ("trait", "impl_describe", ("T", "t"), 16),
    "trait-64": ("trait", "impl_describe", ("T", "t"), 64),
}

# Instruction ratio to `literal` that the crate must not exceed.
TARGETS = {"sink2-256": 0.90, "sink1-1024": 1.05}
DEFAULT_TARGET = 1.03
RSS_TARGET = ("sink1-1024", 1.10)

# In the check build the sink keeps a rendering of what it was given.
SINK_CHECK = " const _: &str = stringify!($($t)*); "


def tuple_text(prefixes, i):
    names = [f"{p}{i}" for p in prefixes]
    return names[0] if len(names) == 1 else "(" + ", ".join(names) + ")"


def source(workload, variant, check=False):
    template, inner, prefixes, end = WORKLOADS[workload]
    text = (TEMPLATES / f"{template}.rs").read_text()
    tuples = [tuple_text(prefixes, i) for i in range(end)]
    generator = ""
    if variant == "literal":
        body = "\n".join(f"    {inner}!({', '.join(tuples[:n])});" for n in range(1, end + 1))
    elif variant == "macro_rules":
        generator = (TEMPLATES / "macro_rules.rs").read_text()
        body = f"    gen_tuples!({inner}; []; {', '.join(tuples)});"
    else:
        body = f"    ::all_tuples::all_tuples!({inner}, 1, {end}, {', '.join(prefixes)});"
    return (
        text.replace("@CHECK@", SINK_CHECK if check else "")
        .replace("@GENERATOR@", generator)
        .replace("@INVOCATIONS@", body)
    )


class Compiler:
    """One toolchain's real rustc (not the rustup proxy, which is a second process)."""

    def __init__(self, toolchain, macro_crate, bootstrap=False):
        proxy = ["rustc"] + ([f"+{toolchain}"] if toolchain else [])
        sysroot = subprocess.run(proxy + ["--print", "sysroot"], check=True,
                                 capture_output=True, text=True).stdout.strip()
        self.rustc = str(Path(sysroot) / "bin" / "rustc")
        self.macro_crate = macro_crate
        self.env = dict(os.environ)
        if bootstrap:
            self.env["RUSTC_BOOTSTRAP"] = "1"

    def command(self, src, out_dir, extra=()):
        return [
            self.rustc, "--edition", "2021", "--crate-type", "lib", "--emit=metadata",
            "--crate-name", "bench_case", "--cap-lints", "allow",
            "--extern", f"all_tuples={self.macro_crate}",
            "--out-dir", str(out_dir), *extra, str(src),
        ]


def run_checked(cmd, env, **kw):
    result = subprocess.run(cmd, env=env, capture_output=True, text=True, **kw)
    if result.returncode != 0:
        sys.exit(f"bench: command failed: {' '.join(cmd)}\n{result.stderr[-4000:]}")
    return result


def expanded_module(text):
    """The body of `mod generated` in the pretty-printed expansion, spacing-normalised."""
    start = text.index("mod generated {")
    body = text[start:]
    body = re.sub(r"\s+", " ", body)
    # The pretty printer's spacing follows token spacing, which the tests check.
    return re.sub(r" ?([,;()<>{}\[\]:+=&]) ?", r"\1", body)


def check_same(work, workloads, checker):
    for workload in workloads:
        outputs = {}
        for variant in VARIANTS:
            src = work / f"check-{workload}-{variant}.rs"
            src.write_text(source(workload, variant, check=True))
            result = run_checked(checker.command(src, work, ["-Zunpretty=expanded"]), checker.env)
            outputs[variant] = expanded_module(result.stdout)
        literal = outputs["literal"]
        invocations = literal.count("const _") + literal.count("impl<")
        for variant in VARIANTS[1:]:
            if outputs[variant] != literal:
                (work / f"check-{workload}-{variant}.expanded").write_text(outputs[variant])
                (work / f"check-{workload}-literal.expanded").write_text(literal)
                sys.exit(f"bench: {workload}: `{variant}` expands differently from `literal`"
                         f" (see {work})")
        print(f"check {workload}: all variants give the same {invocations} invocations", flush=True)


def count_instructions(compiler, src, work):
    out = work / (src.stem + ".cachegrind")
    cmd = ["valgrind", "--tool=cachegrind", "--cache-sim=no", "--trace-children=no",
           f"--cachegrind-out-file={out}"] + compiler.command(src, work / "out-vg")
    run_checked(cmd, compiler.env)
    for line in out.read_text().splitlines():
        if line.startswith("summary:"):
            return int(line.split()[1])
    sys.exit(f"bench: no summary in {out}")


def timed_run(compiler, src, out_dir):
    """Wall seconds and peak RSS (KiB) of one compiler process."""
    # GNU time forks the compiler from a small process: a child forked from this
    # script would report this script's own peak as its floor.
    rss_file = out_dir / "rss"
    cmd = [GNU_TIME, "-f", "%M", "-o", str(rss_file)] + compiler.command(src, out_dir)
    begin = time.perf_counter()
    result = subprocess.run(cmd, env=compiler.env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE)
    wall = time.perf_counter() - begin
    if result.returncode != 0:
        sys.exit(f"bench: {src} failed to compile\n{result.stderr.decode(errors='replace')[-4000:]}")
    return wall, int(rss_file.read_text().split()[-1])


def time_passes(compiler, src, work):
    result = run_checked(compiler.command(src, work / "out-tp", ["-Ztime-passes"]), compiler.env)
    passes = {}
    for line in result.stderr.splitlines():
        match = re.match(r"time:\s+([0-9.]+);.*\t(\S+)$", line)
        if match:
            passes[match.group(2)] = float(match.group(1))
    return passes


def expansion(args):
    work = Path(args.work)
    work.mkdir(parents=True, exist_ok=True)
    for sub in ("out-vg", "out-wall", "out-tp"):
        (work / sub).mkdir(exist_ok=True)
    workloads = args.workloads or list(WORKLOADS)
    unknown = [w for w in workloads if w not in WORKLOADS]
    if unknown:
        sys.exit(f"bench: unknown workloads {unknown}; known: {', '.join(WORKLOADS)}")
    stable = Compiler(None, args.macro_crate)
    nightly = Compiler("nightly", args.nightly_macro_crate) if args.nightly_macro_crate else None
    checker = nightly or Compiler(None, args.macro_crate, bootstrap=True)

    cases = [(w, v) for w in workloads for v in VARIANTS]
    srcs = {}
    for w, v in cases:
        srcs[w, v] = work / f"{w}-{v}.rs"
        srcs[w, v].write_text(source(w, v))

    check_same(work, workloads, checker)

    conditions = Conditions(f"valgrind {args.jobs} at a time, wall runs one at a time",
                            [c.rustc for c in (stable, nightly) if c])
    instructions = {}
    if not args.no_valgrind:
        with ThreadPoolExecutor(max_workers=args.jobs) as pool:
            futures = {case: pool.submit(count_instructions, stable, srcs[case], work)
                       for case in cases}
            for case, future in futures.items():
                instructions[case] = future.result()
                print(f"instructions {case[0]} {case[1]}: {instructions[case]}", flush=True)

    walls = {case: [] for case in cases}
    rss = {case: [] for case in cases}
    for round_ in range(args.rounds):
        for w in workloads:
            # Rotate the order each round so no variant always runs first.
            order = VARIANTS[round_ % 3:] + VARIANTS[:round_ % 3]
            for v in order:
                wall, peak = timed_run(stable, srcs[w, v], work / "out-wall")
                walls[w, v].append(wall)
                rss[w, v].append(peak)
        print(f"wall round {round_ + 1}/{args.rounds} done", flush=True)

    passes = {}
    if nightly:
        for case in cases:
            passes[case] = time_passes(nightly, srcs[case], work)

    report(workloads, instructions, walls, rss, passes, args, conditions)


def report(workloads, instructions, walls, rss, passes, args, conditions):
    lines = []
    out = lines.append
    med = {case: statistics.median(v) for case, v in walls.items()}
    peak = {case: statistics.median(v) / 1024 for case, v in rss.items()}
    out("| workload | variant | instructions | ratio | wall ms | wall ratio | peak RSS MiB"
        " | RSS ratio | parse ms | expand ms |")
    out("|---|---|---:|---:|---:|---:|---:|---:|---:|---:|")
    failures = []
    for w in workloads:
        for v in VARIANTS:
            case, floor = (w, v), (w, "literal")
            ir = instructions.get(case)
            ratio = ir / instructions[floor] if ir else None
            tp = passes.get(case, {})
            cells = [
                w, v,
                f"{ir:,}" if ir else "-",
                f"{ratio:.3f}" if ratio else "-",
                f"{med[case] * 1000:.1f}",
                f"{med[case] / med[floor]:.3f}",
                f"{peak[case]:.1f}",
                f"{peak[case] / peak[floor]:.3f}",
                f"{tp['parse_crate'] * 1000:.0f}" if "parse_crate" in tp else "-",
                f"{tp['expand_crate'] * 1000:.0f}" if "expand_crate" in tp else "-",
            ]
            out("| " + " | ".join(cells) + " |")
        if instructions:
            crate = instructions[w, "crate"] / instructions[w, "literal"]
            rules = instructions[w, "macro_rules"] / instructions[w, "literal"]
            limit = TARGETS.get(w, DEFAULT_TARGET)
            if crate > limit:
                failures.append(f"{w}: crate {crate:.3f} > {limit}")
            if crate > rules:
                failures.append(f"{w}: crate {crate:.3f} > macro_rules {rules:.3f}")
    w, limit = RSS_TARGET
    if w in workloads and peak[w, "crate"] / peak[w, "literal"] > limit:
        failures.append(f"{w}: peak RSS ratio {peak[w, 'crate'] / peak[w, 'literal']:.3f} > {limit}")
    out("")
    out(f"rounds: {args.rounds}; wall and RSS are medians; ratios are to `literal` of the same run; "
        + conditions.line())
    if instructions:
        out("targets: " + ("all met" if not failures else "MISSED: " + "; ".join(failures)))
    text = "\n".join(lines)
    print(text)
    if args.results:
        Path(args.results).write_text(text + "\n")
    if failures:
        sys.exit(1)


def cc_requirement():
    """This crate's requirement on `cc`, so that the floor builds the same version."""
    manifest = (BENCH.parent / "Cargo.toml").read_text()
    return re.search(r'^cc = (".*")$', manifest.split("[build-dependencies]")[1], re.M).group(1)


# Clean builds: a user crate with one macro call, for each proc macro compared.
# name: (the macro crate: None for this crate, a path, or the manifest tail and
# files of one to write; the call)
BUILD_MACROS = {
    "all-tuples": (None, "all_tuples::all_tuples!(sink, 1, 16, T);"),
    # The hostile-input benchmark's floor serves here too.
    "zero-dep": (BENCH / "noop-macro", "noop_macro::noop!(Unit);"),
    # What keeping `cc` costs before a line of the core compiles.
    "cc-floor": (
        (f"\n[build-dependencies]\ncc = {cc_requirement()}\n", {
            "src/lib.rs": (BENCH / "noop-macro" / "src" / "lib.rs").read_text(),
            "empty.cpp": "",
            # The crate links no C++ runtime either.
            "build.rs": 'fn main() {\n    cc::Build::new().cpp(true).cpp_link_stdlib(None)'
                        '.file("empty.cpp").compile("floor");\n}\n',
        }),
        "bench_macro::noop!(Unit);",
    ),
    "syn": (
        ('syn = "1"\nquote = "1"\n', {"src/lib.rs": """use proc_macro::TokenStream;

#[proc_macro]
pub fn unit_struct(input: TokenStream) -> TokenStream {
    let name = syn::parse_macro_input!(input as syn::Ident);
    quote::quote!(pub struct #name;).into()
}
"""}),
        "bench_macro::unit_struct!(Unit);",
    ),
}
FLOOR = "cc-floor"
# Job counts: label, cargo arguments, and the seconds above `cc-floor` that a
# clean build of this crate may take there, so that it does not grow: the
# build as measured plus a quarter for this machine's drift (bench/README.md).
BUILD_JOBS = (("-j1", ["-j1"], 1.15), ("-j2", ["-j2"], 0.95), ("default", [], 0.70))

USER_SOURCE = """#![allow(unused)]
macro_rules! sink {
    ($($t:tt)*) => {};
}
@CALL@
"""


def write_crate(root, name, manifest_tail, files, proc_macro=False):
    kind = "\n[lib]\nproc-macro = true\n" if proc_macro else ""
    root.mkdir(parents=True, exist_ok=True)
    (root / "Cargo.toml").write_text(
        f'[package]\nname = "{name}"\nversion = "0.1.0"\nedition = "2021"\n{kind}\n'
        f"[dependencies]\n{manifest_tail}\n[workspace]\n")
    for path, text in files.items():
        (root / path).parent.mkdir(parents=True, exist_ok=True)
        (root / path).write_text(text)


def build_projects(work, variants):
    """One user crate per macro, each depending on its macro crate by path;
    `variants` (label: path) are other trees of this crate, compared in the same run."""
    projects = {}
    macros = dict(BUILD_MACROS)
    for label in variants:
        macros[f"all-tuples@{label}"] = macros["all-tuples"]
    for name, (macro, call) in macros.items():
        if macro is None:
            crate = Path(variants[name.split("@", 1)[1]]).resolve() if "@" in name else BENCH.parent
            dependency = f'all-tuples = {{ path = "{crate}" }}\n'
        elif isinstance(macro, Path):
            dependency = f'{macro.name} = {{ path = "{macro}" }}\n'
        else:
            tail, files = macro
            write_crate(work / f"{name}-macro", "bench-macro", tail, files, proc_macro=True)
            dependency = f'bench-macro = {{ path = "../{name}-macro" }}\n'
        user = work / f"{name}-user"
        write_crate(user, "bench-user", dependency,
                    {"src/lib.rs": USER_SOURCE.replace("@CALL@", call)})
        projects[name] = user
    return projects


def clean_build(project, jobs, target):
    """Wall seconds of `cargo build` from an empty target directory."""
    shutil.rmtree(target, ignore_errors=True)
    # Path dependencies build incrementally; a macro from a registry does not.
    env = dict(os.environ, CARGO_TARGET_DIR=str(target), CARGO_INCREMENTAL="0")
    begin = time.perf_counter()
    result = subprocess.run(["cargo", "build", "--quiet", *jobs], cwd=project, env=env,
                            capture_output=True, text=True)
    elapsed = time.perf_counter() - begin
    if result.returncode != 0 or result.stderr.strip():
        sys.exit(f"bench: clean build of {project} failed or warned\n{result.stderr[-4000:]}")
    return elapsed


def build(args):
    work = Path(args.work)
    variants = dict(variant.split("=", 1) for variant in args.variant)
    projects = build_projects(work, variants)
    target = work / "target"
    # Resolves each lock file and checks that every crate builds warning-free.
    for project in projects.values():
        clean_build(project, [], target)
    conditions = Conditions(", ".join(label for label, _, _ in BUILD_JOBS)
                            + f" (cargo's default: {len(os.sched_getaffinity(0))})")
    names = list(projects)
    times = {(name, label): [] for name in names for label, _, _ in BUILD_JOBS}
    for round_ in range(args.rounds):
        for label, jobs, _ in BUILD_JOBS:
            # Rotate the order each round so no crate always runs first.
            order = names[round_ % len(names):] + names[:round_ % len(names)]
            for name in order:
                times[name, label].append(clean_build(projects[name], jobs, target))
        print(f"build round {round_ + 1}/{args.rounds} done", flush=True)
    shutil.rmtree(target, ignore_errors=True)

    med = {case: statistics.median(values) for case, values in times.items()}
    ours = [name for name in names if name.startswith("all-tuples")]
    lines = [
        "| jobs | " + " | ".join(f"{name} s" for name in names) + " | "
        + " | ".join(f"{name} - {FLOOR} s (rounds)" for name in ours) + " | target s |",
        "|---|" + "---:|" * (len(names) + len(ours) + 1),
    ]
    failures = []
    for label, _, limit in BUILD_JOBS:
        cells = [label] + [f"{med[name, label]:.2f}" for name in names]
        for name in ours:
            above = med[name, label] - med[FLOOR, label]
            # A round builds both at this job count within seconds of each other:
            # the spread of the rounds' differences is the run's noise.
            gaps = [mine - floor for mine, floor in zip(times[name, label], times[FLOOR, label])]
            cells.append(f"{above:.2f} ({min(gaps):.2f} to {max(gaps):.2f})")
            if name == "all-tuples" and above > limit:
                failures.append(f"{label}: all-tuples - {FLOOR} {above:.2f} s > {limit} s")
        lines.append("| " + " | ".join(cells + [f"<= {limit}"]) + " |")
    lines += [
        "",
        f"rounds: {args.rounds}, medians (in brackets: the least and most of a round), "
        + conditions.line(),
        "targets: " + ("all met" if not failures else "MISSED: " + "; ".join(failures)),
    ]
    text = "\n".join(lines)
    print(text)
    if args.results:
        Path(args.results).write_text(text + "\n")
    if failures:
        sys.exit(1)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    sub = parser.add_subparsers(dest="command", required=True)
    exp = sub.add_parser("expansion", help="compile generated using crates")
    exp.add_argument("--macro-crate", required=True, help="liball_tuples.so built by stable")
    exp.add_argument("--nightly-macro-crate", help="liball_tuples.so built by nightly")
    exp.add_argument("--work", default=tempfile.mkdtemp(prefix="all-tuples-bench-"))
    exp.add_argument("--rounds", type=int, default=11)
    exp.add_argument("--jobs", type=int, default=2, help="parallel valgrind runs")
    exp.add_argument("--no-valgrind", action="store_true")
    exp.add_argument("--results", help="also write the table here")
    exp.add_argument("workloads", nargs="*", help="some of: " + ", ".join(WORKLOADS))
    bld = sub.add_parser("build", help="clean builds of user crates of four proc macros")
    bld.add_argument("--work", default=tempfile.mkdtemp(prefix="all-tuples-build-"))
    bld.add_argument("--rounds", type=int, default=7)
    bld.add_argument("--results", help="also write the table here")
    bld.add_argument("--variant", action="append", default=[], metavar="LABEL=PATH",
                     help="another tree of this crate to build alongside, for comparing changes")
    args = parser.parse_args()
    expansion(args) if args.command == "expansion" else build(args)


if __name__ == "__main__":
    main()
