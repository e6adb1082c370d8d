#!/usr/bin/env bash
# The core inside users' build environments. Flags that cannot serve a library
# loaded into rustc (LTO, sanitizers, coverage, a foreign word size or no PIC)
# and a compiler without C++ headers still give a crate that expands: one
# expansion test passes under each. A build that cannot give a host object
# (no C++ compiler, a failing one, a cross compiler as CXX, a target flag in
# CXXFLAGS) stops with the crate's one message, not with a wall of compiler or
# linker errors or a crate that rustc cannot load. A changed variable reruns
# the build script: a broken build, then a fixed environment, builds again in
# the same target folder.
set -euo pipefail
source "$(dirname "$0")/../../scripts/cargo-env.sh"
cd "$project_root"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
target="${CARGO_TARGET_DIR:-$project_root/target}/build-env"
failures=0

# What a build that fails for a clear reason must not print: a broken link, or
# a proc macro that rustc cannot load (Rust 1.95 says no more than this).
obscure="undefined reference|linking with|error: linker|cannot find -l|can't find crate for"

# Runs `cargo build` with the given environment; it must fail, print `message`
# and print none of the texts of a broken compile or link.
expect_clear_failure() {
  local name=$1 message=$2
  shift 2
  # The build script reruns only on its own triggers; start it afresh.
  rm -rf "$target"/debug/build/all-tuples-* "$target"/debug/.fingerprint/all-tuples-*
  local log="$scratch/$name.log"
  if env "$@" CARGO_TARGET_DIR="$target" cargo build --quiet >"$log" 2>&1; then
    echo "build-env: $name: the build succeeded" >&2
    failures=$((failures + 1))
  elif ! grep -qF "$message" "$log"; then
    echo "build-env: $name: the message is missing; the build said:" >&2
    tail -n 20 "$log" >&2
    failures=$((failures + 1))
  elif grep -qE "$obscure" "$log"; then
    echo "build-env: $name: the build printed linker or loader errors:" >&2
    grep -E "$obscure" "$log" | head -n 5 >&2
    failures=$((failures + 1))
  else
    echo "build-env: $name: ok"
  fi
}

no_compiler="all-tuples needs a C++17 compiler to build its core, and none was found"

expect_clear_failure cxx-nonexistent "$no_compiler" CXX=/nonexistent/c++

# A PATH that keeps every tool but the C++ drivers (c++, g++, clang++ and their
# versioned names); the C compiler stays, since rustc links with it.
shadow="$scratch/bin"
mkdir -p "$shadow"
IFS=: read -ra path_dirs <<<"$PATH"
for dir in "${path_dirs[@]}"; do
  [ -d "$dir" ] || continue
  for tool in "$dir"/*; do
    name=${tool##*/}
    case "$name" in *++*) continue ;; esac
    if [ -x "$tool" ] && [ ! -e "$shadow/$name" ]; then ln -s "$tool" "$shadow/$name"; fi
  done
done
expect_clear_failure path-without-cxx "$no_compiler" -u CXX PATH="$shadow"

expect_clear_failure cxx-fails "all-tuples: compiling the C++ core failed" CXX=/bin/false

foreign="but a proc macro runs on this machine"
if command -v x86_64-w64-mingw32-g++ >/dev/null; then
  expect_clear_failure cross-cxx "$foreign" CXX=x86_64-w64-mingw32-g++
else
  echo "build-env: cross-cxx: skipped, no x86_64-w64-mingw32-g++"
fi
expect_clear_failure target-in-cxxflags "$foreign" CXX=clang++ CXXFLAGS=--target=wasm32-unknown-unknown

# The cases below share one target folder and delete nothing: each change of
# the environment must rerun the build script by itself.
expansion_test=all_tuples

# Runs one expansion test with the given environment; it must pass.
expect_expansion() {
  local name=$1
  shift
  local log="$scratch/$name.log"
  if env "$@" CARGO_TARGET_DIR="$target" cargo test --quiet --test "$expansion_test" >"$log" 2>&1; then
    echo "build-env: $name: ok"
  else
    echo "build-env: $name: the build or the test failed:" >&2
    tail -n 20 "$log" >&2
    failures=$((failures + 1))
  fi
}

# GCC's slim LTO objects hold no machine code; clang's thin LTO objects are
# bitcode, which ld.bfd (Rust 1.63's linker, or 1.95 without its lld) cannot read.
expect_expansion gcc-lto CXX=g++ CXXFLAGS="-O2 -flto=auto"
expect_expansion clang-thin-lto-bfd CXX=clang++ CXXFLAGS=-flto=thin RUSTFLAGS=-Clinker-features=-lld
# rustc has no sanitizer or profiling runtime.
expect_expansion sanitizers-coverage CXX=g++ CXXFLAGS="-fsanitize=address -fsanitize=undefined --coverage"
# Code for a 64-bit shared object, whatever a 32-bit or static build asks for.
expect_expansion no-pic-32-bit CXX=g++ CXXFLAGS="-fno-pic -m32"
# A clang++ that finds no C++ standard headers.
expect_expansion no-cxx-headers CXX=clang++ CXXFLAGS=-nostdinc++

# Stale core: a build whose core leaves a symbol undefined (the fault-injection
# hook, which only the robustness tests define) must fail at the link, naming
# it; the same build without that flag, in the same folder, must then pass.
host=$(rustc -vV | sed -n 's/^host: //p')
bad_flags="CXXFLAGS_${host//-/_}=-DALL_TUPLES_FAULT_INJECTION"
log="$scratch/stale-bad.log"
if env "$bad_flags" CARGO_TARGET_DIR="$target" cargo test --quiet --test "$expansion_test" >"$log" 2>&1; then
  echo "build-env: stale-core: the build with an undefined symbol succeeded" >&2
  failures=$((failures + 1))
elif ! grep -q 'at_test_refuse_allocation' "$log"; then
  echo "build-env: stale-core: the failed link does not name the undefined symbol:" >&2
  tail -n 20 "$log" >&2
  failures=$((failures + 1))
else
  expect_expansion stale-core-fixed
fi

if [ "$failures" -ne 0 ]; then
  echo "build-env: $failures case(s) failed" >&2
  exit 1
fi
