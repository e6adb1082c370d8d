#!/usr/bin/env python3
"""Expansion and build benchmarks of all-tuples against hand-written code.

`expansion`: generates one using crate per workload and variant, checks that
the variants produce the same invocations, then measures the compiler on the
using crate alone: instructions (cachegrind, one run per case), wall time and
peak RSS (rounds that alternate the variants), and, with a nightly compiler,
the parse and expansion passes. `build`: clean builds of a user crate of this
crate (packaged), of a zero-dependency proc macro and of that macro with a
build script that compiles an empty C++ file with today's `cc` (the floor that
keeping `cc` sets), at several job counts, alternated, and the build scripts'
compile in instructions. `migration`: a crate's tests and clean build before
and after its tuple impls come from this crate. Standard library only.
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


# The cc that crates.io gives its users today: the floor must resolve it.
FLOOR_CC = "1.4.2"

# Clean builds: a user crate with one macro call, for each proc macro compared.
# name: (the macro crate: None for this crate, a path, or the manifest tail and
# files of one to write; the call)
BUILD_MACROS = {
    "all-tuples": (None, "all_tuples::all_tuples!(sink, 1, 16, T);"),
    # The hostile-input benchmark's floor serves here too.
    "zero-dep": (BENCH / "noop-macro", "noop_macro::noop!(Unit);"),
    # What keeping `cc` costs before a line of C++ compiles: the requirement as
    # users write it, resolved from the run's floor source (--floor-cargo-home).
    "cc-floor": (
        ('\n[build-dependencies]\ncc = "1"\n', {
            "src/lib.rs": (BENCH / "noop-macro" / "src" / "lib.rs").read_text(),
            "empty.cpp": "",
            # The crate links no C++ runtime either.
            "build.rs": 'fn main() {\n    cc::Build::new().cpp(true).cpp_link_stdlib(None)'
                        '.file("empty.cpp").compile("floor");\n}\n',
        }),
        "bench_macro::noop!(Unit);",
    ),
}
FLOOR = "cc-floor"
ZERO_DEP = "zero-dep"
# The package whose build script each measured user crate compiles.
BUILD_SCRIPT_PACKAGES = {"all-tuples": "all-tuples", FLOOR: "bench-macro"}
BUILD_JOBS = (("-j1", ["-j1"]), ("-j2", ["-j2"]), ("default", []))
# Targets: this crate's whole clean build at most this share of the floor's, at
# every job count; its build script's compile at most this many times the
# floor's, in rustc instructions. The floor's script only calls the compiled
# cc, while spawning one compiler through std::process::Command costs a build
# script 2.6 times the floor's compile by itself (bench/README.md): the
# limit holds today's 12.8 against growth, where instructions repeat to 0.1 %.
BUILD_TARGET = 0.6
BUILD_SCRIPT_TARGET = 13.5

# A published crate with no required dependencies whose tuple impls come from
# a hand-written recursive macro, and the patch that replaces them with one call.
MIGRATED = Path("/usr/share/cargo/registry/arbitrary-1.1.3")
MIGRATION_PATCH = BENCH / "migration" / "tuple-impls.patch"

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


def package(tree, out):
    """The crate as `cargo package` makes it, unpacked at `out`: the files that
    a registry user builds, and no others."""
    scratch = out.with_name(out.name + "-package")
    for old in (scratch, out):
        shutil.rmtree(old, ignore_errors=True)
    scratch.mkdir(parents=True)
    # Verifying would be one more build; the first clean build checks it.
    run_checked(["cargo", "package", "--quiet", "--no-verify", "--allow-dirty",
                 "--exclude-lockfile", "--manifest-path", str(Path(tree).resolve() / "Cargo.toml"),
                 "--target-dir", str(scratch)], os.environ)
    crate, = (scratch / "package").glob("*.crate")
    run_checked(["tar", "-xzf", str(crate), "-C", str(scratch)], os.environ)
    (scratch / crate.name[:-len(".crate")]).rename(out)
    shutil.rmtree(scratch)
    return out


class Project:
    """A user crate to build clean, and what its cargo runs differ by."""

    def __init__(self, path, cargo_home=None):
        self.path = path
        self.env = dict(os.environ, CARGO_INCREMENTAL="0")
        if cargo_home:
            self.env["CARGO_HOME"] = cargo_home

    def locked(self, crate):
        """The versions of `crate` in the lockfile."""
        text = (self.path / "Cargo.lock").read_text()
        return re.findall(rf'^name = "{re.escape(crate)}"\nversion = "(.*)"$', text, re.M)


def build_projects(work, variants, floor_cargo_home):
    """One user crate per macro, each depending on its macro crate by path,
    this crate packaged; `variants` (label: path) are other trees of this
    crate, compared in the same run."""
    projects = {}
    macros = dict(BUILD_MACROS)
    for label in variants:
        macros[f"all-tuples@{label}"] = macros["all-tuples"]
    for name, (macro, call) in macros.items():
        if macro is None:
            tree = variants[name.split("@", 1)[1]] if "@" in name else BENCH.parent
            crate = package(tree, work / f"{name}-packaged")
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
        projects[name] = Project(user, floor_cargo_home if name == FLOOR else None)
    return projects


def clean_build(project, jobs, target):
    """Wall seconds of `cargo build` from an empty target directory, with
    CARGO_INCREMENTAL=0: a registry crate builds without incremental state."""
    shutil.rmtree(target, ignore_errors=True)
    env = dict(project.env, CARGO_TARGET_DIR=str(target))
    begin = time.perf_counter()
    result = subprocess.run(["cargo", "build", "--quiet", *jobs], cwd=project.path, env=env,
                            capture_output=True, text=True)
    elapsed = time.perf_counter() - begin
    if result.returncode != 0 or result.stderr.strip():
        sys.exit(f"bench: clean build of {project.path} failed or warned\n{result.stderr[-4000:]}")
    return elapsed


def first_builds(projects, target):
    """Builds each crate once, which resolves its lockfile and checks that it
    builds warning-free; returns the cc each one compiled, None for none."""
    compiled = {}
    for name, project in projects.items():
        clean_build(project, [], target)
        built = list((target / "debug" / "deps").glob("libcc-*.rlib"))
        compiled[name] = ", ".join(project.locked("cc")) if built else None
    return compiled


def alternated(projects, rounds, target, what):
    """Clean-build seconds per (crate, job count), `rounds` rounds, each
    building every crate at every job count, the order rotating round by round."""
    names = list(projects)
    times = {(name, label): [] for name in names for label, _ in BUILD_JOBS}
    for round_ in range(rounds):
        for label, jobs in BUILD_JOBS:
            order = names[round_ % len(names):] + names[:round_ % len(names)]
            for name in order:
                times[name, label].append(clean_build(projects[name], jobs, target))
        print(f"{what} round {round_ + 1}/{rounds} done", flush=True)
    shutil.rmtree(target, ignore_errors=True)
    return times


def build_script_instructions(project, package_name, work):
    """rustc's instructions compiling `package_name`'s build script, in a clean build."""
    target = work / "target-cachegrind"
    out = work / f"{package_name}.build-script.cachegrind"
    shutil.rmtree(target, ignore_errors=True)
    out.unlink(missing_ok=True)
    env = dict(project.env, CARGO_TARGET_DIR=str(target),
               RUSTC_WRAPPER=str(BENCH / "build-script-rustc.sh"),
               MEASURE_PACKAGE=package_name, MEASURE_OUT=str(out))
    run_checked(["cargo", "build", "--quiet", "-j1"], env, cwd=project.path)
    shutil.rmtree(target, ignore_errors=True)
    if not out.exists():
        sys.exit(f"bench: {package_name} compiled no build script in {project.path}")
    for line in out.read_text().splitlines():
        if line.startswith("summary:"):
            return int(line.split()[1])
    sys.exit(f"bench: no summary in {out}")


def ratio_cells(times, name, peer, label):
    """The ratio of the medians, and in brackets the least and most of the
    rounds' own ratios (a round builds both within seconds): the run's noise."""
    mine, theirs = times[name, label], times[peer, label]
    ratios = [a / b for a, b in zip(mine, theirs)]
    ratio = statistics.median(mine) / statistics.median(theirs)
    return ratio, f"{ratio:.2f} ({min(ratios):.2f} to {max(ratios):.2f})"


def finish(lines, failures, conditions, results, targets=True):
    lines.append(conditions.line())
    if targets:
        lines.append("targets: " + ("all met" if not failures else "MISSED: " + "; ".join(failures)))
    text = "\n".join(lines)
    print(text)
    if results:
        Path(results).write_text(text + "\n")
    if failures:
        sys.exit(1)


def jobs_conditions():
    return Conditions(", ".join(label for label, _ in BUILD_JOBS)
                      + f" (cargo's default: {len(os.sched_getaffinity(0))})")


def build(args):
    work = Path(args.work)
    variants = dict(variant.split("=", 1) for variant in args.variant)
    projects = build_projects(work, variants, args.floor_cargo_home)
    target = work / "target"
    compiled = first_builds(projects, target)
    floor_cc = projects[FLOOR].locked("cc")
    if floor_cc != [FLOOR_CC]:
        sys.exit(f"bench: the floor resolved cc {', '.join(floor_cc) or 'none'}, not {FLOOR_CC}"
                 " (bench/run.sh passes --floor-cargo-home)")
    ours = [name for name in projects if name.startswith("all-tuples")]

    scripts = {}
    if not args.no_valgrind:
        for name in ours + [FLOOR]:
            package_name = BUILD_SCRIPT_PACKAGES[name.split("@", 1)[0]]
            scripts[name] = build_script_instructions(projects[name], package_name, work)
            print(f"build script of {name}: {scripts[name]:,} instructions", flush=True)

    conditions = jobs_conditions()
    times = alternated(projects, args.rounds, target, "build")

    names = list(projects)
    lines = [
        "| jobs | " + " | ".join(f"{name} s" for name in names) + " | "
        + " | ".join(f"{name} / {peer} (rounds)" for name in ours for peer in (FLOOR, ZERO_DEP))
        + f" | target / {FLOOR} |",
        "|---|" + "---:|" * (len(names) + 2 * len(ours) + 1),
    ]
    failures = []
    for label, _ in BUILD_JOBS:
        cells = [label] + [f"{statistics.median(times[name, label]):.2f}" for name in names]
        for name in ours:
            for peer in (FLOOR, ZERO_DEP):
                ratio, cell = ratio_cells(times, name, peer, label)
                cells.append(cell)
                if name == "all-tuples" and peer == FLOOR and ratio > BUILD_TARGET:
                    failures.append(f"{label}: all-tuples / {FLOOR} {ratio:.2f} > {BUILD_TARGET}")
        lines.append("| " + " | ".join(cells + [f"<= {BUILD_TARGET}"]) + " |")
    lines += ["", f"rounds: {args.rounds}, medians in seconds; cc compiled: "
              + ", ".join(f"{name} {compiled[name] or 'none'}" for name in names) + "."]
    if scripts:
        lines += ["", f"| build script of | rustc instructions | / {FLOOR} | target |",
                  "|---|---:|---:|---:|"]
        for name, count in scripts.items():
            ratio = count / scripts[FLOOR]
            lines.append(f"| {name} | {count:,} | {ratio:.2f} | <= {BUILD_SCRIPT_TARGET} |")
            if name == "all-tuples" and ratio > BUILD_SCRIPT_TARGET:
                failures.append(f"build script: all-tuples / {FLOOR} {ratio:.2f} > {BUILD_SCRIPT_TARGET}")
        lines.append("")
    finish(lines, failures, conditions, args.results)


def test_outcomes(crate, target, env):
    """Each test's outcome and the summaries, without times or line numbers."""
    result = subprocess.run(["cargo", "test", "--all-features"], cwd=crate, capture_output=True,
                            text=True, env=dict(env, CARGO_TARGET_DIR=str(target)))
    lines = [re.sub(r" \(line \d+\)|; finished in .*", "", line)
             for line in result.stdout.splitlines() if line.startswith("test ")]
    if not lines:
        sys.exit(f"bench: `cargo test` in {crate} ran no tests\n{result.stderr[-4000:]}")
    return result.returncode, sorted(lines)


def migration(args):
    work = Path(args.work)
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    package(BENCH.parent, work / "all-tuples")
    crates = {}
    for name in ("before", "after"):
        crates[name] = work / name
        shutil.copytree(MIGRATED, crates[name], symlinks=True)
    run_checked(["patch", "--quiet", "-p1", "-d", str(crates["after"]), "-i", str(MIGRATION_PATCH)],
                os.environ)
    outcomes = {name: test_outcomes(crate, work / f"target-test-{name}", os.environ)
                for name, crate in crates.items()}
    if outcomes["before"] != outcomes["after"]:
        sys.exit("bench: the migrated crate's tests changed:\n" + "\n".join(
            f"{name}: exit {rc}\n" + "\n".join(lines) for name, (rc, lines) in outcomes.items()))
    summaries = [line for line in outcomes["after"][1] if line.startswith("test result:")]
    print(f"tests before and after: the same {len(outcomes['after'][1]) - len(summaries)} "
          f"outcomes, exit {outcomes['after'][0]}", flush=True)

    name_line = next(line for line in MIGRATED.joinpath("Cargo.toml").read_text().splitlines()
                     if line.startswith("name = "))
    projects = {}
    for name, crate in crates.items():
        user = work / f"{name}-user"
        write_crate(user, "bench-user", f'migrated = {{ path = "{crate}", package = {name_line[7:]} }}\n',
                    {"src/lib.rs": "pub use migrated;\n"})
        projects[name] = Project(user)
    target = work / "target"
    compiled = first_builds(projects, target)
    conditions = jobs_conditions()
    times = alternated(projects, args.rounds, target, "migration")
    lines = ["| jobs | before s | after s | after / before (rounds) |", "|---|---:|---:|---:|"]
    for label, _ in BUILD_JOBS:
        _, cell = ratio_cells(times, "after", "before", label)
        lines.append(f"| {label} | {statistics.median(times['before', label]):.2f} | "
                     f"{statistics.median(times['after', label]):.2f} | {cell} |")
    lines += ["", f"rounds: {args.rounds}, medians in seconds; tests: the same "
              f"{len(outcomes['after'][1]) - len(summaries)} outcomes before and after; cc compiled: "
              + ", ".join(f"{name} {compiled[name] or 'none'}" for name in projects) + "."]
    finish(lines, [], conditions, args.results, targets=False)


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
    bld = sub.add_parser("build", help="clean builds of user crates of this crate and its peers")
    bld.add_argument("--work", default=tempfile.mkdtemp(prefix="all-tuples-build-"))
    bld.add_argument("--rounds", type=int, default=11)
    bld.add_argument("--results", help="also write the table here")
    bld.add_argument("--floor-cargo-home", help="CARGO_HOME for the floor, whose cc must be "
                     + FLOOR_CC + "; default: the environment's")
    bld.add_argument("--no-valgrind", action="store_true",
                     help="skip the build scripts' compile in instructions")
    bld.add_argument("--variant", action="append", default=[], metavar="LABEL=PATH",
                     help="another tree of this crate to build alongside, for comparing changes")
    mig = sub.add_parser("migration", help="clean builds of a crate before and after adopting this one")
    mig.add_argument("--work", default=tempfile.mkdtemp(prefix="all-tuples-migration-"))
    mig.add_argument("--rounds", type=int, default=11)
    mig.add_argument("--results", help="also write the table here")
    args = parser.parse_args()
    {"expansion": expansion, "build": build, "migration": migration}[args.command](args)


if __name__ == "__main__":
    main()
