#!/usr/bin/env bash
# Holds the build script to cc 1.4.2: tests/cc_yardstick asks that cc (from
# .ci/crates) for its compiler in each of a table of build environments, sets
# it beside the build script's, and fails on a difference that CONTRIBUTING.md's
# "Differences from cc" does not give for the case. Prints a line per case.
set -euo pipefail
# Its crates are .ci/crates and Debian's: crates.io is never asked.
crates_offline=yes
source "$(dirname "$0")/cargo-env.sh"
source "$project_root/scripts/cc-crates.sh"
cd "$project_root"
for compiler in g++ clang++; do
  command -v "$compiler" >/dev/null || fail "the cases run $compiler, which is not installed (Debian: g++, clang)"
done

work="${CARGO_TARGET_DIR:-$project_root/target}/cc-yardstick"
cc_crates "$work/crates"
export ALL_TUPLES_CRATES="$work/crates"
source scripts/cargo-env.sh
export CARGO_TARGET_DIR="$work/target"
cargo +stable build --quiet --locked --manifest-path tests/cc_yardstick/Cargo.toml ||
  fail "tests/cc_yardstick did not build"
"$CARGO_TARGET_DIR/debug/cc-yardstick" ||
  fail "the build script differs from cc 1.4.2 where CONTRIBUTING.md's table does not say so (above)"
