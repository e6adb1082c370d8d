#!/usr/bin/env bash
# Builds the crate and runs its Rust tests with each toolchain of the matrix:
#   stable   rustup's stable with g++
#   clang    rustup's stable with the C++ core compiled by clang++
#   nightly  rustup's nightly with g++ (skipped, and said so, where rustup has none)
#   msrv     Debian's rustc/cargo (/usr/bin, 1.63 = rust-version) with g++
# and the core's C++ tests (tests/core, tests/robustness/deep_streams.cpp) on
# other platforms, each a preset of CMakePresets.json, GoogleTest built with it:
#   mingw    Windows x64 (LLP64): mingw-w64 g++, run under wine64
#   libcxx   clang++ with libc++
#   m32      x86 32-bit: g++ -m32
# Usage: bash scripts/toolchains.sh [leg...]   (default: every leg)
# Each leg runs `cargo test`; the UI snapshots (tests/ui.rs) run only on the
# rustc that tests/ui/rustc-version names, and each leg says whether they ran.
set -euo pipefail
source "$(dirname "$0")/cargo-env.sh"
cd "$project_root"

msrv=$(sed -n 's/^rust-version = "\(.*\)"$/\1/p' Cargo.toml)
base_target="${CARGO_TARGET_DIR:-$project_root/target}/toolchains"

fail() {
  echo "toolchains: FAILED: $*" >&2
  exit 1
}

# check_cxx TARGET-DIR WORD: the core's objects were compiled by the compiler
# whose identification (in the objects' .comment section) holds WORD.
check_cxx() {
  local object
  object=$(find "$1"/debug/build/all-tuples-*/out -name '*.o' -newer "$stamp" 2>/dev/null | head -n 1 || true)
  [ -n "$object" ] || fail "no freshly built core object under $1"
  grep -aq "$2" "$object" || fail "the core in $object was not compiled by $2"
}

# run_platform NAME: builds the core's tests with the CMake preset NAME, checks
# that what was built is that platform's, and runs them.
run_platform() {
  local name=$1 dir="$base_target/$1" started=$SECONDS
  echo "toolchains: [$name] core tests with the CMake preset $name"
  cmake --preset "$name" -B "$dir" >/dev/null
  cmake --build "$dir" --parallel "$(nproc 2>/dev/null || echo 2)"
  case "$name" in
    mingw) [ "$(head -c 2 "$dir/core_tests.exe")" = MZ ] || fail "$dir/core_tests.exe is no Windows program" ;;
    m32) [ "$(od -An -tx1 -j4 -N1 "$dir/core_tests")" = " 01" ] || fail "$dir/core_tests is not 32-bit" ;;
    libcxx)
      ldd "$dir/core_tests" | grep -q 'libc++\.so' && ! ldd "$dir/core_tests" | grep -q libstdc++ ||
        fail "$dir/core_tests is not linked against libc++ alone"
      ;;
  esac
  ctest --test-dir "$dir" --output-on-failure -j "$(nproc 2>/dev/null || echo 2)"
  echo "toolchains: [$name] ok in $((SECONDS - started)) s"
}

# run_leg NAME CXX CARGO... : runs the leg's build and tests with that cargo.
run_leg() {
  local name=$1 cxx=$2
  shift 2
  local target="$base_target/$name" started=$SECONDS
  echo "toolchains: [$name] $("${rustc_of_leg[@]}" --version), $("$@" --version), CXX=$cxx"
  stamp=$(mktemp)
  # A fresh build script run, so that the compiler check sees this leg's core.
  rm -rf "$target"/debug/build/all-tuples-*
  # What a crate depending on this one sees: no warning, from cargo or the build.
  local log
  log=$(CXX=$cxx CARGO_TARGET_DIR=$target "$@" build --lib 2>&1) || fail "[$name] build: $log"
  if grep -q '^warning' <<<"$log"; then
    fail "[$name] the build warned: $(grep -A4 '^warning' <<<"$log")"
  fi
  check_cxx "$target" "$cxx_word"
  if ! CXX=$cxx CARGO_TARGET_DIR=$target "$@" test 2>&1 | tee "$stamp.log"; then
    fail "[$name] cargo test"
  fi
  local snapshots
  if grep -q '^ui: skipped: ' "$stamp.log"; then
    snapshots=$(grep -o '^ui: skipped: .*' "$stamp.log")
  elif grep -q 'tests/ui/.*\.rs' "$stamp.log"; then
    snapshots="UI snapshots run"
  else
    fail "[$name] the UI test neither ran the snapshots nor said that it skipped"
  fi
  rm -f "$stamp" "$stamp.log"
  echo "toolchains: [$name] ok in $((SECONDS - started)) s; $snapshots"
}

skipped=()
legs=("$@")
[ "${#legs[@]}" -gt 0 ] || legs=(stable clang nightly msrv mingw libcxx m32)
for leg in "${legs[@]}"; do
  case "$leg" in
    stable)
      rustc_of_leg=(rustc +stable) cxx_word="GCC:"
      run_leg stable g++ cargo +stable
      ;;
    clang)
      rustc_of_leg=(rustc +stable) cxx_word="clang version"
      run_leg clang clang++ cargo +stable
      ;;
    nightly)
      if ! rustup toolchain list 2>/dev/null | grep -q '^nightly'; then
        echo "toolchains: [nightly] SKIPPED: rustup has no nightly toolchain (none can be downloaded here)"
        skipped+=(nightly)
        continue
      fi
      rustc_of_leg=(rustc +nightly) cxx_word="GCC:"
      RUSTFLAGS="$debian_nightly_rustflags" run_leg nightly g++ cargo +nightly
      ;;
    msrv)
      [ -x /usr/bin/rustc ] && [ -x /usr/bin/cargo ] || fail "Debian's rustc and cargo are not installed"
      version=$(/usr/bin/rustc --version | awk '{print $2}')
      case "$version" in
        "$msrv" | "$msrv".*) ;;
        *) fail "/usr/bin/rustc is $version, rust-version is $msrv" ;;
      esac
      # Called by full path, with their own rustc and rustdoc, so rustup's stay the default.
      rustc_of_leg=(/usr/bin/rustc) cxx_word="GCC:"
      RUSTC=/usr/bin/rustc RUSTDOC=/usr/bin/rustdoc run_leg msrv g++ /usr/bin/cargo
      ;;
    mingw | libcxx | m32) run_platform "$leg" ;;
    *) fail "unknown leg $leg (stable, clang, nightly, msrv, mingw, libcxx, m32)" ;;
  esac
done
echo "toolchains: ok (${legs[*]})${skipped[*]:+, skipped: ${skipped[*]}}"
