#!/usr/bin/env bash
# A build without a usable C++ compiler must stop with the crate's one message,
# not with a wall of compiler or linker errors. Checks CXX pointing nowhere, a
# PATH without any C++ compiler driver, and CXX naming a program that fails.
set -euo pipefail
source "$(dirname "$0")/../../scripts/cargo-env.sh"
cd "$project_root"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
target="${CARGO_TARGET_DIR:-$project_root/target}/build-env"
failures=0

# Runs `cargo build` with the given environment; it must fail, print `message`
# and print none of the texts of a broken compile or link.
expect_clear_failure() {
  local name=$1 message=$2
  shift 2
  # The build script reruns only on its own triggers; start it afresh.
  rm -rf "$target"/debug/build/all-tuples-* "$target"/debug/.fingerprint/all-tuples-*
  local log="$scratch/$name.log"
  if env "$@" CARGO_TARGET_DIR="$target" cargo build --quiet >"$log" 2>&1; then
    echo "build-env: $name: the build succeeded without a C++ compiler" >&2
    failures=$((failures + 1))
  elif ! grep -qF "$message" "$log"; then
    echo "build-env: $name: the message is missing; the build said:" >&2
    tail -n 20 "$log" >&2
    failures=$((failures + 1))
  elif grep -qE 'undefined reference|linking with|error: linker|cannot find -l' "$log"; then
    echo "build-env: $name: the build printed linker errors:" >&2
    grep -E 'undefined reference|linking with|error: linker|cannot find -l' "$log" | head -n 5 >&2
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

if [ "$failures" -ne 0 ]; then
  echo "build-env: $failures case(s) failed" >&2
  exit 1
fi
