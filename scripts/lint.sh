#!/usr/bin/env bash
# Warnings are defects: the C++ core compiles cleanly with -Wall -Wextra -Werror
# under g++ and clang++, clang-tidy (.clang-tidy) and cppcheck find nothing that
# is not suppressed below with a reason, clippy is clean with -D warnings, and
# the core compiles without the C++ standard headers and its objects reference
# nothing of the C++ runtime. The Rust code is as rustfmt writes it, and the
# hosted workflow passes action-validator.
# The fuzz target and the robustness tests are held to the same compiler flags.
set -euo pipefail
source "$(dirname "$0")/cargo-env.sh"
cd "$project_root"

build="${CARGO_TARGET_DIR:-target}/lint"
mkdir -p "$build"
failures=()
step() { echo "lint: $*"; }

# The lint builds, a preset of CMakePresets.json for each compiler (the target
# `lint` of CMakeLists.txt): -Wall -Wextra -Werror on the core with its own
# flags and without the C++ standard headers, joined into its units as the
# crate's build compiles them and each file on its own at -O2, and on the fuzz
# target and the robustness tests.
built=()
for preset in lint-gcc lint-clang; do
  step "$preset: -Wall -Wextra -Werror, the core with its flags and -nostdinc++, also at -O2"
  if cmake --preset "$preset" -B "$build/$preset" >/dev/null &&
    cmake --build "$build/$preset" --target lint --parallel 4 >/dev/null; then
    built+=("$preset")
  else
    failures+=("the build $preset")
  fi
done

# The core links against the C library alone: the objects of the lint builds'
# library of the core (the units, compiled as the crate's build compiles them;
# a failed build's are stale) may leave unresolved only C library symbols
# (malloc, memcpy...), nothing of the C++ runtime (operator new, __cxa_*,
# __gxx_personality, unwinder).
for preset in "${built[@]}"; do
  step "$preset: the core references no C++ runtime symbol"
  objects=("$build/$preset"/liblint_core.a)
  # What the objects need and none of them defines.
  unresolved=$(comm -23 <(nm -u "${objects[@]}" | awk '{print $NF}' | grep -v ':$' | sort -u) \
    <(nm --defined-only "${objects[@]}" | awk 'NF == 3 {print $3}' | sort -u))
  runtime=$(grep -E '^(_Z|__cxa|__gxx|_Unwind|__dynamic_cast)' <<<"$unresolved" || true)
  if [ -n "$runtime" ]; then
    echo "lint: the core compiled by $preset references the C++ runtime:" >&2
    sed 's/^/lint:   /' <<<"$runtime" >&2
    failures+=("C++ runtime symbols in the core ($preset)")
  else
    echo "lint:   unresolved:" $unresolved
  fi
done

step "clang-tidy"
# Each file of the core on its own, with its command in the clang++ lint build.
mapfile -t core < <(find core -name '*.cpp' -not -path 'core/units/*' | sort)
for file in "${core[@]}"; do
  clang-tidy -p "$build/lint-clang" --quiet "$file" 2>/dev/null || failures+=("clang-tidy $file")
done

step "cppcheck"
# Suppressed, with the reason:
#   noExplicitConstructor in result.hpp: Result converts implicitly from its value and its error.
#   noExplicitConstructor in str.hpp: Str converts implicitly from a literal, as a string view does.
#   noExplicitConstructor in messages.hpp: a Hole converts implicitly, so that a call lists its holes as `{text, number}`.
#   useStlAlgorithm: a plain loop reads as well here; a matter of style.
#   constParameter in grammar.cpp: every element's read takes the cursor it may advance.
cppcheck --std=c++17 --language=c++ -Icore --quiet --error-exitcode=1 --inline-suppr \
  --enable=warning,style,performance,portability \
  --suppress=missingIncludeSystem \
  --suppress=noExplicitConstructor:core/support/result.hpp \
  --suppress=noExplicitConstructor:core/support/str.hpp \
  --suppress=noExplicitConstructor:core/support/messages.hpp \
  --suppress=useStlAlgorithm \
  --suppress=constParameter:core/reading/grammar.cpp \
  --template='{file}:{line}: {severity}: {id}: {message}' \
  core || failures+=("cppcheck")

step "cargo fmt --check"
for manifest in Cargo.toml tests/docs-crate/Cargo.toml tests/cc_yardstick/Cargo.toml; do
  cargo fmt --manifest-path "$manifest" --all --check || failures+=("rustfmt $manifest")
done

step "action-validator .github/workflows/*.yml"
validator=.ci/npm/node_modules/.bin/action-validator
if [ -x "$validator" ]; then
  for workflow in .github/workflows/*.yml; do
    "$validator" "$workflow" || failures+=("action-validator $workflow")
  done
else
  failures+=("action-validator is not installed (npm ci --prefix .ci/npm)")
fi

step "cargo clippy --all-targets -- -D warnings"
cargo clippy --quiet --all-targets -- -D warnings || failures+=("clippy")
# The yardstick builds against the cc of .ci/crates, under a source of its own.
(
  crates_offline=yes
  yardstick="$(cd "$build" && pwd)/cc-yardstick"
  source scripts/cc-crates.sh
  cc_crates "$yardstick/crates"
  export ALL_TUPLES_CRATES="$yardstick/crates" CARGO_TARGET_DIR="$yardstick/target"
  source scripts/cargo-env.sh 2>/dev/null
  cargo clippy --quiet --locked --manifest-path tests/cc_yardstick/Cargo.toml -- -D warnings
) || failures+=("clippy tests/cc_yardstick")

if [ "${#failures[@]}" -ne 0 ]; then
  printf 'lint: failed: %s\n' "${failures[@]}" >&2
  exit 1
fi
step "clean"
