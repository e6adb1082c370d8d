#!/usr/bin/env bash
# The robustness tests that need builds of their own: the core under ASan/UBSan
# with every allocation failing in turn, under TSan with calls racing from the
# first one on, under ASan writing past what its arena handed out, the
# deep-output test, and cargo builds in users' build environments.
set -euo pipefail
cd "$(dirname "$0")/../.."

build="${CARGO_TARGET_DIR:-target}/robustness"
cxx=${ROBUSTNESS_CXX:-clang++}
cmake --preset robustness -B "$build" -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
cmake --build "$build" --parallel 2 --target robustness_fault_injection robustness_concurrency \
  robustness_arena_overrun robustness_deep_streams
ctest --test-dir "$build" --output-on-failure -R '^(FaultInjection|SizeGuard|Concurrency|ArenaOverrun|DeepStreams)\.'

bash tests/build_script/build_env.sh
