#!/usr/bin/env bash
# The core inside users' build environments. Flags that cannot serve a library
# loaded into rustc (LTO, sanitizers, coverage, a foreign word size, target or
# no PIC) and a compiler without C++ headers still give a crate that expands:
# one expansion test passes under each, also with two flag variables set. A
# build that cannot give a host object (no C++ compiler, a failing one, a cross
# compiler as CXX, cc turned off) stops with the crate's one message, not with
# a wall of compiler or linker errors or a crate that rustc cannot load. A
# changed variable reruns the build script: a broken build, then a fixed
# environment, builds again in the same target folder; only a C++ input
# reruns it. The proc macro is the same bytes at any job count.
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
expect_clear_failure cc-force-disable "CC_FORCE_DISABLE=\"1\" turns off the cc crate" CC_FORCE_DISABLE=1

# The cases below share one target folder and delete nothing: each change of
# the environment must rerun the build script by itself.
host=$(rustc -vV | sed -n 's/^host: //p')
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
# A target for another machine, whichever variable brings it: left out.
expect_expansion target-in-cxxflags CXX=clang++ CXXFLAGS=--target=wasm32-unknown-unknown
expect_expansion target-x32 CXX=clang++ CXXFLAGS=--target=x86_64-linux-gnux32
expect_expansion host-cxxflags-alone HOST_CXXFLAGS="-O1 -flto -fno-pic -m32"
# Two variables at once: cc 1.0 takes the most specific, later versions join them all.
expect_expansion two-variables-pic HOST_CXXFLAGS=-O1 CXXFLAGS=-fno-pic
expect_expansion two-variables-triple "CXXFLAGS_${host//-/_}=-g" CXXFLAGS=-fno-pic
expect_expansion two-variables-word-size HOST_CXXFLAGS=-O1 CXXFLAGS=-m32
expect_expansion two-variables-target CXX=clang++ CXXFLAGS=--target=wasm32-unknown-unknown HOST_CXXFLAGS=-O1
# Flags split as a shell would, from the cc that reads CC_SHELL_ESCAPED_FLAGS (1.0.80 on).
cc_version=$(grep -A1 '^name = "cc"$' Cargo.lock | sed -n 's/^version = "\(.*\)"$/\1/p')
case "$cc_version" in
  1.0.*) echo "build-env: shell-escaped-flags: skipped, cc $cc_version splits flags at spaces" ;;
  *) expect_expansion shell-escaped-flags CC_SHELL_ESCAPED_FLAGS=1 CXXFLAGS="-DLABEL='a b' '-fsanitize=address'" ;;
esac

# Stale core: a build whose core leaves a symbol undefined (the fault-injection
# hook, which only the robustness tests define) must fail at the link, naming
# it; the same build without that flag, in the same folder, must then pass.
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

# The same proc macro, byte for byte, whatever the job count.
lib() { find "$target/debug/deps" -maxdepth 1 -name 'liball_tuples-*.so' -newer "$1" | head -n 1; }
for jobs in 1 4; do
  cargo clean --quiet -p all-tuples --target-dir "$target"
  touch "$scratch/j$jobs"
  CARGO_TARGET_DIR="$target" cargo build --quiet -j"$jobs" --lib >"$scratch/j$jobs.log" 2>&1 || cat "$scratch/j$jobs.log" >&2
  cp "$(lib "$scratch/j$jobs")" "$scratch/j$jobs.so" 2>/dev/null || true
done
if [ -s "$scratch/j1.so" ] && cmp -s "$scratch/j1.so" "$scratch/j4.so"; then
  echo "build-env: same-bytes-any-jobs: ok"
else
  echo "build-env: same-bytes-any-jobs: the proc macro differs between -j1 and -j4 (or was not built)" >&2
  failures=$((failures + 1))
fi

# Only the C++ inputs rerun the build script: an edit of a Rust file does not recompile the core.
archive=$(find "$target"/debug/build/all-tuples-*/out -name liball_tuples_core.a -newer "$scratch/j4" | head -n 1)
touch "$scratch/edits"
touch src/lib.rs
CARGO_TARGET_DIR="$target" cargo build --quiet --lib
if [ -z "$archive" ] || [ "$archive" -nt "$scratch/edits" ]; then
  echo "build-env: rerun-on-cxx-only: an edit of src/lib.rs recompiled the core" >&2
  failures=$((failures + 1))
else
  touch core/support/str.hpp
  CARGO_TARGET_DIR="$target" cargo build --quiet --lib
  if [ "$archive" -nt "$scratch/edits" ]; then
    echo "build-env: rerun-on-cxx-only: ok"
  else
    echo "build-env: rerun-on-cxx-only: an edit of a C++ header did not recompile the core" >&2
    failures=$((failures + 1))
  fi
fi

if [ "$failures" -ne 0 ]; then
  echo "build-env: $failures case(s) failed" >&2
  exit 1
fi
