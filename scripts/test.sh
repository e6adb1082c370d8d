#!/usr/bin/env bash
# Runs every test: the C++ core's unit tests (CMake, CTest) and the Rust tests.
set -euo pipefail
source "$(dirname "$0")/setup.sh" build test
cd "$project_root"

build_dir="${CARGO_TARGET_DIR:-target}/cmake"
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Debug >/dev/null
# The configuration named again for the generators that hold several (Visual Studio).
cmake --build "$build_dir" --config Debug --parallel "$(nproc 2>/dev/null || echo 2)"
ctest --test-dir "$build_dir" -C Debug --output-on-failure

cargo test
