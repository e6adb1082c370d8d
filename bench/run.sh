#!/usr/bin/env bash
# Runs the benchmarks (see bench/README.md): `expansion`, `build`, `migration`,
# `core`, `hostile`, `memory`, or all but `memory` and `migration` when no part
# is named. Arguments after the part go to bench.py (for `expansion`: --rounds N,
# --jobs N, workload names).
# Results land in ${CARGO_TARGET_DIR:-target}/bench/.
set -euo pipefail
source "$(dirname "$0")/../scripts/setup.sh" build bench
cd "$project_root"

part="${1:-all}"
[ $# -gt 0 ] && shift
target="${CARGO_TARGET_DIR:-$project_root/target}"
case "$target" in /*) ;; *) target="$project_root/$target" ;; esac
results="$target/bench"
mkdir -p "$results"
status=0

expansion() {
  # The macro crate as a user's build makes it: proc macros build at opt-level 0.
  cargo build --lib --quiet
  local nightly=()
  if rustc +nightly --version >/dev/null 2>&1; then
    cargo +nightly build --lib --quiet --target-dir "$target/nightly"
    nightly=(--nightly-macro-crate "$target/nightly/debug/liball_tuples.so")
  fi
  python3 bench/bench.py expansion --macro-crate "$target/debug/liball_tuples.so" \
    "${nightly[@]}" --work "$results/expansion" --results "$results/expansion.md" "$@"
}

build() {
  # The floor builds with the cc that crates.io gives today; without crates.io,
  # from Debian's crates joined with .ci/crates, under a CARGO_HOME of its own.
  local floor_home
  floor_home=$(
    source scripts/cc-crates.sh
    if [ "$crates_offline" = yes ]; then
      cc_crates "$results/cc-today"
      export ALL_TUPLES_CRATES="$results/cc-today"
      source scripts/cargo-env.sh 2>/dev/null
    fi
    echo "${CARGO_HOME:-$HOME/.cargo}"
  )
  python3 bench/bench.py build --work "$results/build" --results "$results/build.md" \
    --floor-cargo-home "$floor_home" "$@"
}

migration() {
  python3 bench/bench.py migration --work "$results/migration" --results "$results/migration.md" "$@"
}

hostile() {
  cargo build --lib --quiet
  cargo build --quiet --manifest-path bench/noop-macro/Cargo.toml --target-dir "$target/noop-macro"
  cargo build --quiet --manifest-path bench/walk-macro/Cargo.toml --target-dir "$target/walk-macro"
  python3 bench/hostile.py --macro-crate "$target/debug/liball_tuples.so" \
    --noop-crate "$target/noop-macro/debug/libnoop_macro.so" \
    --walk-crate "$target/walk-macro/debug/libwalk_macro.so" \
    --work "$results/hostile" --results "$results/hostile.md" "$@"
}

# Builds one of the core's bench tools, at the optimisation level the crate's build gives the core
# (the preset `bench` of CMakePresets.json).
bench_tool() {
  local dir="$target/cmake-bench"
  cmake --preset bench -B "$dir" >/dev/null
  cmake --build "$dir" --target "$1" --parallel 2 >/dev/null
  echo "$dir/$1"
}

core() {
  local tool
  tool=$(bench_tool core_bench)
  "$tool" --benchmark_out="$results/core.json" --benchmark_out_format=json "$@" |
    tee "$results/core.txt"
}

memory() {
  local tool
  tool=$(bench_tool core_peak)
  cargo build --lib --quiet
  python3 bench/memory.py --macro-crate "$target/debug/liball_tuples.so" \
    --core-peak "$tool" --work "$results/memory" --results "$results/memory.md" "$@"
}

case "$part" in
  expansion | build | migration | core | hostile | memory) "$part" "$@" || status=$? ;;
  all)
    expansion || status=$?
    build || status=$?
    core || status=$?
    hostile || status=$?
    ;;
  *)
    echo "usage: bash bench/run.sh [expansion|build|migration|core|hostile|memory|all] [arguments for that part]" >&2
    exit 2
    ;;
esac
echo "results: $results" >&2
exit "$status"
