#!/usr/bin/env bash
# The core inside users' build environments. Flags that cannot serve a library
# loaded into rustc (LTO, sanitizers, coverage, another calling convention or
# layout, a foreign word size, target or language, no PIC) and a compiler
# without C++ headers still give a crate that expands: one expansion test
# passes under each, also with two flag variables set. A build that cannot
# give a host object (no C++ compiler, a failing one, a cross compiler as CXX,
# C compilers forbidden, a sanitizer in RUSTFLAGS) stops with the crate's one
# message, not with a wall of compiler or linker errors or a crate that rustc
# cannot load. CXX is a command as cc reads it, and a clang named for another
# machine builds for this one. A broken build, then a fixed environment, builds again in the
# same target folder; only a C++ input reruns it. The proc macro is the same
# bytes at any job count and from two checkout paths, and ccache and sccache
# hit from a second target folder.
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

expect_clear_failure cxx-fails "all-tuples: the C++ core did not compile (exit status: 1) with CXX=\"/bin/false\"" CXX=/bin/false

foreign="compiled the C++ core for another machine"
if command -v x86_64-w64-mingw32-g++ >/dev/null; then
  expect_clear_failure cross-cxx "CXX=\"x86_64-w64-mingw32-g++\" $foreign" CXX=x86_64-w64-mingw32-g++
else
  echo "build-env: cross-cxx: skipped, no x86_64-w64-mingw32-g++"
fi
expect_clear_failure cc-force-disable "CC_FORCE_DISABLE=\"1\" forbids running a C or C++ compiler" CC_FORCE_DISABLE=1
# Without --target, RUSTFLAGS reach the proc macro, which rustc then cannot load.
if rustup run nightly rustc --version >/dev/null 2>&1; then
  expect_clear_failure sanitizer-in-rustflags "Pass --target" RUSTUP_TOOLCHAIN=nightly RUSTFLAGS=-Zsanitizer=address
else
  echo "build-env: sanitizer-in-rustflags: skipped, rustup has no nightly"
fi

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
# Another calling convention, data layout, stack guard or language: g++'s
# -mabi=ms and the gs stack guard crashed rustc, -fpack-struct broke the core's
# layout checks, -x c and -fno-implicit-templates gave walls of errors.
expect_expansion abi-and-language CXX=g++ CXXFLAGS="-mabi=ms -fpack-struct -fstack-protector-all -mstack-protector-guard-reg=gs -fno-implicit-templates -x c"
expect_expansion abi-and-language-clang CXX=clang++ CXXFLAGS="-fpack-struct=2 -fstack-protector-all -mstack-protector-guard-reg=gs -x c -mgeneral-regs-only"
# There is no archive step: an AR that cannot run changes nothing.
expect_expansion ar-unused AR=/nonexistent/ar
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
# Flags split as a shell would, when CC_SHELL_ESCAPED_FLAGS asks for it.
expect_expansion shell-escaped-flags CC_SHELL_ESCAPED_FLAGS=1 CXXFLAGS="-DLABEL='a b' '-fsanitize=address'"
# CXX is a command, as cc reads it: a program that cc does not know as a
# wrapper runs with the compiler as its first word; one named in
# CC_KNOWN_WRAPPER_CUSTOM wraps it; words after the compiler follow it.
expect_expansion cxx-command CXX="env g++ -O1"
wrappers="$scratch/wrappers"
mkdir -p "$wrappers"
printf '#!/bin/sh\nexec "$@"\n' >"$wrappers/mywrap"
chmod +x "$wrappers/mywrap"
expect_expansion cxx-custom-wrapper CXX="$wrappers/mywrap g++ -O1" CC_KNOWN_WRAPPER_CUSTOM=mywrap
# A clang named for another machine is told the host's triple, as cc tells it.
other=aarch64-linux-gnu
case "$host" in aarch64-*) other=x86_64-linux-gnu ;; esac
if command -v clang++ >/dev/null; then
  ln -sf "$(command -v clang++)" "$wrappers/$other-clang++"
  expect_expansion clang-named-for-another-machine CXX="$wrappers/$other-clang++"
else
  echo "build-env: clang-named-for-another-machine: skipped, no clang++"
fi
# A value that is not UTF-8 is read as cc reads it.
expect_expansion not-utf8 CXXFLAGS=$'-DLABEL=\xff'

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
archive=$(find "$target"/debug/build/all-tuples-*/out -name a.o -newer "$scratch/j4" | head -n 1)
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

# The same proc macro from two checkout paths, their paths mapped away.
for copy in one two; do
  mkdir -p "$scratch/$copy"
  cp -r Cargo.toml Cargo.lock build.rs src core "$scratch/$copy/"
  (cd "$scratch/$copy" && RUSTFLAGS="--remap-path-prefix=$scratch/$copy=/src" \
    CARGO_TARGET_DIR="$scratch/$copy/target" cargo build --quiet --lib) >"$scratch/$copy.log" 2>&1 ||
    cat "$scratch/$copy.log" >&2
done
one=$(find "$scratch/one/target/debug/deps" -name 'liball_tuples-*.so' | head -n 1)
two=$(find "$scratch/two/target/debug/deps" -name 'liball_tuples-*.so' | head -n 1)
if [ -n "$one" ] && [ -n "$two" ] && cmp -s "$one" "$two"; then
  echo "build-env: same-bytes-two-paths: ok"
else
  echo "build-env: same-bytes-two-paths: the proc macro differs between two checkout paths (or was not built)" >&2
  failures=$((failures + 1))
fi

# A compiler cache hits both compiles of the core from a second target folder.
# cache_hits NAME HITS ENV...: builds in two fresh target folders with ENV; the
# line of `NAME -s` that starts with HITS must then end the count at 2.
cache_hits() {
  local name=$1 line=$2 hits
  shift 2
  if ! command -v "$name" >/dev/null; then
    echo "build-env: $name-second-target: skipped, no $name"
    return
  fi
  for folder in first second; do
    env "$@" CARGO_TARGET_DIR="$scratch/$name-$folder" cargo build --quiet --lib >"$scratch/$name.log" 2>&1 ||
      cat "$scratch/$name.log" >&2
  done
  hits=$(env "$@" "$name" -s | grep -E "^ *$line" | head -n 1)
  if [[ "$hits" =~ [^0-9]2( /|$) ]]; then
    echo "build-env: $name-second-target: ok"
  else
    echo "build-env: $name-second-target: the C++ compiles missed the cache: $hits" >&2
    failures=$((failures + 1))
  fi
}
cache_hits ccache "Hits:" CCACHE_DIR="$scratch/ccache" CXX="ccache c++"
cache_hits sccache "Cache hits \\(C/C\\+\\+\\)" SCCACHE_DIR="$scratch/sccache" SCCACHE_SERVER_PORT=4227 RUSTC_WRAPPER=sccache
SCCACHE_SERVER_PORT=4227 sccache --stop-server >/dev/null 2>&1 || true

if [ "$failures" -ne 0 ]; then
  echo "build-env: $failures case(s) failed" >&2
  exit 1
fi
