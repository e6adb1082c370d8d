#!/usr/bin/env bash
# The developer's test command: the core's C++ unit tests (tests/core and
# tests/robustness/deep_streams.cpp, built by CMake, run by CTest), then the
# crate's `cargo test` (expansion, UI snapshots, the build script's and the
# doc tests). Left to .ci/run: the sanitizer and fuzzing runs, the build
# environments, lint, the docs, the package, other toolchains and hosts.
set -euo pipefail
source "$(dirname "$0")/setup.sh" build test
cd "$project_root"

build_dir="${CARGO_TARGET_DIR:-target}/cmake"
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Debug >/dev/null
# The configuration named again for the generators that hold several (Visual Studio).
cmake --build "$build_dir" --config Debug --parallel "$(nproc 2>/dev/null || echo 2)"
ctest --test-dir "$build_dir" -C Debug --output-on-failure

cargo test
