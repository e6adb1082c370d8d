#!/usr/bin/env bash
# Runs every test: the C++ core's unit tests (CMake, CTest) and the Rust tests.
set -euo pipefail
source "$(dirname "$0")/cargo-env.sh"
cd "$project_root"

cmake -S . -B target/cmake -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build target/cmake --parallel "$(nproc 2>/dev/null || echo 2)"
ctest --test-dir target/cmake --output-on-failure

cargo test
