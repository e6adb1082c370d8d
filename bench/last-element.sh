#!/usr/bin/env bash
# What treating a tuple's last element apart costs the compile of the crate
# that holds the impls, in rustc instructions (cachegrind), for three bodies of
# `take_rest` in templates/last_element.rs. Usage: bash bench/last-element.sh [END]
# (default 16). Results land in ${CARGO_TARGET_DIR:-target}/bench/last-element/.
set -euo pipefail
source "$(dirname "$0")/../scripts/setup.sh" build -- valgrind
cd "$project_root"
end="${1:-16}"
target="${CARGO_TARGET_DIR:-$project_root/target}"
case "$target" in /*) ;; *) target="$project_root/$target" ;; esac
work="$target/bench/last-element"
mkdir -p "$work"

# The macro crate as a user's build makes it (dev profile); the real rustc, not rustup's proxy.
cargo build --lib --quiet
macro="$target/debug/liball_tuples.so"
rustc_bin="$(rustc --print sysroot)/bin/rustc"

declare -A body=(
  [alike]='Some(($($T::take_part(input)?,)*))'
  [branch]='Some(($(if $i + 1 < $len { $T::take_part(input)? } else { $T::take_rest(input)? },)*))'
  [helper]='Some(($(take::<$T, { $i + 1 == $len }>(input)?,)*))'
)
results="$work/results.md"
{
  echo "$("$rustc_bin" --version), arities 1 to $end, $(date -u '+%Y-%m-%d %H:%M UTC')"
  echo
  echo "| take_rest | instructions | / alike |"
  echo "|---|---:|---:|"
} >"$results"
floor=
for variant in alike branch helper; do
  src="$work/$variant.rs"
  replacement=${body[$variant]//&/\\&}
  sed -e "s|@TAKE_REST@|$replacement|" -e "s|@END@|$end|" bench/templates/last_element.rs >"$src"
  mkdir -p "$work/out-$variant"
  valgrind --tool=cachegrind --cache-sim=no --trace-children=no \
    --cachegrind-out-file="$work/$variant.cachegrind" \
    "$rustc_bin" --edition 2021 --crate-type lib --crate-name last_element \
    --extern all_tuples="$macro" --out-dir "$work/out-$variant" "$src" 2>"$work/$variant.log" ||
    { cat "$work/$variant.log" >&2; exit 1; }
  count=$(awk '$1 == "summary:" {print $2}' "$work/$variant.cachegrind")
  floor=${floor:-$count}
  echo "| $variant | $count | $(awk -v a="$count" -v b="$floor" 'BEGIN {printf "%.3f", a / b}') |" >>"$results"
done
cat "$results"
