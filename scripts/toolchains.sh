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
# Usage: bash scripts/toolchains.sh [--cc today] [leg...]   (default: every leg)
# Each leg runs `cargo test`; the UI snapshots (tests/ui.rs) run only on the
# rustc that tests/ui/rustc-version names, and each leg says whether they ran.
# --cc today runs the Rust legs (default: stable nightly msrv) with the cc that
# crates.io users get today, in a copy of the tree, so that the checkout's own
# Cargo.lock stays as it is: each leg's cargo makes a new lockfile, which must
# take cc 1.4.2 (where crates.io is out of reach, from Debian's crates joined
# with .ci/crates by scripts/cc-crates.sh). The stable leg also checks that the
# build holds no cc, whatever the target, and runs the build environments
# (tests/build_script/build_env.sh) with that cc.
set -euo pipefail
source "$(dirname "$0")/cargo-env.sh"
cd "$project_root"

cc=debian cc_label=
if [ "${1:-}" = --cc ]; then
  [ "${2:-}" = today ] || fail "--cc takes \"today\" (the cc of Debian's crates is the default)"
  cc=today cc_label=", cc today"
  shift 2
fi
legs=("$@")
if [ "${#legs[@]}" -eq 0 ]; then
  if [ "$cc" = today ]; then legs=(stable nightly msrv); else legs=(stable clang nightly msrv mingw libcxx m32); fi
fi
for leg in "${legs[@]}"; do
  case "$cc:$leg" in
    today:mingw | today:libcxx | today:m32) fail "the leg $leg builds no crate: --cc today takes stable, clang, nightly and msrv" ;;
  esac
done
msrv=$(sed -n 's/^rust-version = "\(.*\)"$/\1/p' Cargo.toml)
base_target="${CARGO_TARGET_DIR:-$project_root/target}/toolchains"
today_cc=1.4.2

if [ "$cc" = today ]; then
  work="${CARGO_TARGET_DIR:-$project_root/target}/newer-cc"
  base_target="$work/toolchains"
  source scripts/cc-crates.sh
  cc_crates "$work/crates"
  # The tree as it is, uncommitted changes included, without its lockfile.
  tree="$work/tree"
  rm -rf "$tree"
  mkdir -p "$tree"
  git ls-files -z --cached --others --exclude-standard | grep -zv '^Cargo.lock$' |
    while IFS= read -r -d '' file; do if [ -e "$file" ]; then printf '%s\0' "$file"; fi; done |
    tar --null -T - -cf - | tar -xf - -C "$tree"
  export ALL_TUPLES_CRATES="$work/crates"
  source "$tree/scripts/cargo-env.sh"
  cd "$tree"
fi

# The version of CRATE in the lockfile.
locked() { sed -n "/^name = \"$1\"$/{n;s/^version = \"\\(.*\\)\"$/\\1/p}" Cargo.lock; }

# today_lockfile NAME CARGO...: a new lockfile made by that cargo takes today's cc.
# (cc needs Rust 1.64 from 1.4.1 on, but is built on MSVC hosts alone: Rust
# 1.63 builds here with whatever the lockfile holds.)
today_lockfile() {
  local name=$1
  shift
  rm -f Cargo.lock
  "$@" generate-lockfile --quiet || fail "[$name] generate-lockfile"
  [ "$(locked cc)" = "$today_cc" ] || fail "[$name] the lockfile took cc $(locked cc), not $today_cc"
}

# today_checks CARGO...: what the newest toolchain checks with today's cc besides its leg.
today_checks() {
  echo "toolchains: [stable$cc_label] cc $(locked cc), find-msvc-tools $(locked find-msvc-tools), shlex $(locked shlex)"
  # A proc macro's build-dependencies follow the host: no cc here, whatever the target.
  local target tree_log
  for target in "" x86_64-pc-windows-msvc; do
    tree_log=$("$@" tree --quiet -e normal,build --prefix none ${target:+--target "$target"} 2>&1) ||
      fail "[stable$cc_label] cargo tree: $tree_log"
    if grep -q '^cc ' <<<"$tree_log"; then
      fail "[stable$cc_label] cargo tree ${target:+--target $target }builds cc: $tree_log"
    fi
  done
  bash tests/build_script/build_env.sh || fail "[stable$cc_label] build_env.sh"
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
  # Under load wine at times fails to start a test, which then fails in no
  # time with no output at all: such a test gets two more tries.
  local tries=()
  if [ "$name" = mingw ]; then tries=(--repeat until-pass:3); fi
  ctest --test-dir "$dir" --output-on-failure -j "$(nproc 2>/dev/null || echo 2)" ${tries[@]+"${tries[@]}"}
  echo "toolchains: [$name] ok in $((SECONDS - started)) s"
}

# run_leg NAME CXX CARGO... : runs the leg's build and tests with that cargo.
run_leg() {
  local name=$1 cxx=$2
  shift 2
  local target="$base_target/$name" started=$SECONDS
  if [ "$cc" = today ]; then
    name="$name$cc_label"
    today_lockfile "$name" "$@"
  fi
  echo "toolchains: [$name] $("${rustc_of_leg[@]}" --version), $("$@" --version), CXX=$cxx${cc_label:+, cc $(locked cc)}"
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
for leg in "${legs[@]}"; do
  case "$leg" in
    stable)
      rustc_of_leg=(rustc +stable) cxx_word="GCC:"
      run_leg stable g++ cargo +stable
      if [ "$cc" = today ]; then today_checks cargo +stable; fi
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
echo "toolchains: ok (${legs[*]}${cc_label})${skipped[*]:+, skipped: ${skipped[*]}}"
