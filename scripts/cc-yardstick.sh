#!/usr/bin/env bash
# Holds the build script to cc 1.4.2: tests/cc_yardstick asks that cc (from
# .ci/crates, no network) for its compiler in each of a table of build
# environments, sets it beside the build script's, and fails on a difference
# that CONTRIBUTING.md's "Differences from cc" does not give for the case.
set -euo pipefail
# The crates come from .ci/crates and Debian's: never ask crates.io.
crates_offline=yes
source "$(dirname "$0")/cargo-env.sh"
source "$project_root/scripts/cc-crates.sh"
cd "$project_root"

work="${CARGO_TARGET_DIR:-$project_root/target}/cc-yardstick"
cc_crates "$work/crates"
export ALL_TUPLES_CRATES="$work/crates"
source scripts/cargo-env.sh
export CARGO_TARGET_DIR="$work/target"
cargo +stable run --quiet --locked --manifest-path tests/cc_yardstick/Cargo.toml ||
  fail "the build script differs from cc 1.4.2 where CONTRIBUTING.md does not say so (above)"
