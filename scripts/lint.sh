#!/usr/bin/env bash
# Warnings are defects: the C++ core compiles cleanly with -Wall -Wextra -Werror
# under g++ and clang++, clang-tidy (.clang-tidy) and cppcheck find nothing that
# is not suppressed below with a reason, and clippy is clean with -D warnings.
# The fuzz target and the robustness tests are held to the same compiler flags.
set -euo pipefail
source "$(dirname "$0")/cargo-env.sh"
cd "$project_root"

build="${CARGO_TARGET_DIR:-target}/lint"
mkdir -p "$build"
mapfile -t core < <(find src -name '*.cpp' | sort)
failures=()
step() { echo "lint: $*"; }

flags=(-std=c++17 -Isrc -Wall -Wextra -Werror -fsyntax-only)
for cxx in g++ clang++; do
  step "$cxx -Wall -Wextra -Werror"
  for file in "${core[@]}" fuzz/fuzz_expand.cpp tests/robustness/*.cpp; do
    "$cxx" "${flags[@]}" "$file" || failures+=("$cxx $file")
  done
  # The optimiser sees more: uninitialised and overflowing paths.
  for file in "${core[@]}"; do
    "$cxx" "${flags[@]/-fsyntax-only/-c}" -O2 -o /dev/null "$file" || failures+=("$cxx -O2 $file")
  done
done

# The core as build.rs compiles it for the crate (its grouped units, its flags).
for cxx in g++ clang++; do
  step "cargo build, CXX=$cxx CXXFLAGS=-Werror"
  CXX="$cxx" CXXFLAGS=-Werror CARGO_TARGET_DIR="$build/cargo-$cxx" cargo build --quiet ||
    failures+=("cargo build with $cxx -Werror")
done

step "clang-tidy"
cmake -S . -B "$build/cmake" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
for file in "${core[@]}"; do
  clang-tidy -p "$build/cmake" --quiet "$file" 2>/dev/null || failures+=("clang-tidy $file")
done

step "cppcheck"
# Suppressed, with the reason:
#   noExplicitConstructor in tokens.hpp: Result converts implicitly from its value and its error.
#   useStlAlgorithm: a plain loop reads as well here; a matter of style.
#   constParameter in grammar.cpp: every element's read takes the cursor it may advance.
cppcheck --std=c++17 --language=c++ -Isrc --quiet --error-exitcode=1 --inline-suppr \
  --enable=warning,style,performance,portability \
  --suppress=missingIncludeSystem \
  --suppress=noExplicitConstructor:src/host/tokens.hpp \
  --suppress=useStlAlgorithm \
  --suppress=constParameter:src/reading/grammar.cpp \
  --template='{file}:{line}: {severity}: {id}: {message}' \
  src || failures+=("cppcheck")

step "cargo clippy --all-targets -- -D warnings"
cargo clippy --quiet --all-targets -- -D warnings || failures+=("clippy")

if [ "${#failures[@]}" -ne 0 ]; then
  printf 'lint: failed: %s\n' "${failures[@]}" >&2
  exit 1
fi
step "clean"
