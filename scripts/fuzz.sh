#!/usr/bin/env bash
# Builds the libFuzzer target of the C++ core (clang++, ASan, UBSan) and runs it
# for [seconds] (default 75) from the committed seeds. Prints the executions and
# libFuzzer's coverage (cov: edges, ft: features), then the line coverage of core/
# reached by the corpus when llvm-cov is installed (FUZZ_LINE_COVERAGE=0 skips it).
# New corpus entries and crash files stay under the build folder, never in fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-75}
case "$seconds" in
  '' | *[!0-9]*)
    echo "usage: scripts/fuzz.sh [seconds]" >&2
    exit 2
    ;;
esac
cxx=${FUZZ_CXX:-clang++}
build="${CARGO_TARGET_DIR:-target}/fuzz"
mkdir -p "$build/corpus" "$build/artifacts"
# The preset `fuzz` of CMakePresets.json: the target and its coverage build,
# each on its own build of the core (CMakeLists.txt).
cmake --preset fuzz -B "$build" -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
echo "fuzz: building $build/fuzz_expand with $cxx"
cmake --build "$build" --target fuzz_expand --parallel 4 >/dev/null

log="$build/fuzz.log"
echo "fuzz: running for ${seconds}s (log: $log)"
status=0
ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  "$build/fuzz_expand" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -malloc_limit_mb=512 -max_len=4096 -print_final_stats=1 -artifact_prefix="$build/artifacts/" \
  "$build/corpus" fuzz/corpus >"$log" 2>&1 || status=$?

grep -E '^#[0-9]+[[:space:]]+(INITED|DONE)' "$log" | sed 's/^/fuzz: /' || true
grep -E '^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)' "$log" | sed 's/^/fuzz: /' || true
if [ "$status" -ne 0 ]; then
  echo "fuzz: the target failed (exit $status); the end of the log:" >&2
  grep -vE '^#[0-9]+[[:space:]]+(NEW|REDUCE|pulse)' "$log" | tail -n 60 >&2
  exit "$status"
fi

# Line coverage of the core over the corpus found, from a build without sanitizers.
profdata_tool=$(command -v llvm-profdata || true)
cov_tool=$(command -v llvm-cov || true)
if [ "${FUZZ_LINE_COVERAGE:-1}" != 0 ] && [ -n "$profdata_tool" ] && [ -n "$cov_tool" ]; then
  cmake --build "$build" --target fuzz_expand_cov --parallel 4 >/dev/null
  rm -f "$build"/cov-*.profraw
  LLVM_PROFILE_FILE="$build/cov-%p.profraw" \
    "$build/fuzz_expand_cov" -runs=0 "$build/corpus" fuzz/corpus >/dev/null 2>&1
  "$profdata_tool" merge -sparse "$build"/cov-*.profraw -o "$build/cov.profdata"
  echo "fuzz: line coverage of core/ over the corpus:"
  "$cov_tool" report "$build/fuzz_expand_cov" -instr-profile="$build/cov.profdata" \
    core | sed 's/^/fuzz:   /'
fi
