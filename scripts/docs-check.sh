#!/usr/bin/env bash
# Builds the docs of the example crate in tests/docs-crate the way docs.rs
# does (nightly, --cfg docsrs) and checks the rendered pages: each trait, one
# per macro, shows one fake-variadic impl with its sentence and none for 2 or
# more elements, and no availability badge, which the same crate without its
# two doc_cfg attributes shows.
# Also checks that the crate builds, tests and documents warning-free on stable;
# its doctests include the README's example. Last, this crate's own pages in
# Chromium (scripts/docs-browser-check.sh).
set -euo pipefail
source "$(dirname "$0")/cargo-env.sh"
cd "$project_root"

manifest=tests/docs-crate/Cargo.toml
target_root="${CARGO_TARGET_DIR:-$project_root/target}"
export CARGO_TARGET_DIR="$target_root/docs-check"
doc="$CARGO_TARGET_DIR/doc/tuple_docs"
log=$(mktemp)
trap 'rm -f "$log"' EXIT

# Runs cargo and fails on any warning in its output.
warning_free() {
  if ! "$@" >"$log" 2>&1; then
    cat "$log" >&2
    fail "$*"
  fi
  if grep -q '^warning' "$log"; then
    cat "$log" >&2
    fail "warnings from: $*"
  fi
}

echo "docs-check: stable build, tests and plain docs"
warning_free cargo +stable test --manifest-path "$manifest"
rm -rf "$doc"
warning_free cargo +stable doc --manifest-path "$manifest" --no-deps
# Without the cfg every arity keeps its own impl.
impls=$(grep -o 'id="impl-Describe-for-([^"]*"' "$doc/trait.Describe.html" | wc -l)
[ "$impls" -eq 12 ] || fail "plain docs show $impls impls of Describe, expected 12"

# The docs builds need rustdoc's internal feature: nightly where rustup has it,
# else stable told to allow unstable features.
if rustup toolchain list 2>/dev/null | grep -q '^nightly'; then
  unstable=(cargo +nightly)
else
  echo "docs-check: no nightly toolchain; using stable with RUSTC_BOOTSTRAP=1"
  unstable=(env RUSTC_BOOTSTRAP=1 cargo +stable)
fi

echo "docs-check: build as a dependency of a documented crate (--cfg docsrs_dep)"
RUSTFLAGS="--cfg docsrs_dep" warning_free "${unstable[@]}" check --manifest-path "$manifest"

echo "docs-check: this crate's own docs as docs.rs builds them"
warning_free "${unstable[@]}" rustdoc --lib -- --cfg docsrs

echo "docs-check: docs with --cfg docsrs ($("${unstable[@]}" --version))"
rm -rf "$doc"
warning_free "${unstable[@]}" rustdoc --manifest-path "$manifest" --lib -- --cfg docsrs

# check_page TRAIT SENTENCE IMPL-ID...: the page's tuple impls are exactly the
# given ids, one of them renders as the variadic (T₁, T₂, …, Tₙ), and the
# documentation sentence is shown.
check_page() {
  local trait=$1 sentence=$2
  shift 2
  local page="$doc/trait.$trait.html"
  [ -f "$page" ] || fail "$page is missing"
  local found expected
  found=$(grep -o "id=\"impl-$trait-for-([^\"]*\"" "$page" | sed 's/^id="impl-[^-]*-for-//; s/"$//' | sort | tr '\n' ' ')
  expected=$(printf '%s\n' "$@" | sort | tr '\n' ' ')
  [ "$found" = "$expected" ] || fail "$trait: tuple impls are [$found], expected [$expected]"
  local variadic
  variadic=$(grep -o 'T₁, T₂, …, Tₙ' "$page" | wc -l)
  [ "$variadic" -eq 1 ] || fail "$trait: $variadic variadic impls rendered, expected 1"
  grep -qF "$sentence" "$page" || fail "$trait: the sentence \"$sentence\" is missing"
}

check_page Describe "This trait is implemented for tuples down to 1 up to 12 items long." "(T,)"
check_page Len "This trait is implemented for tuples down to 2 up to 8 items long." "(T,)"
check_page Positions "This trait is implemented for tuples up to 6 items long." "()" "(T,)"
check_page Encode "This trait is implemented for tuples down to 2 up to 10 items long." "(T,)"
# The docs-only 1-tuple impl of Len carries no availability badge: the crate
# hides the two cfgs from it. The same crate without those attributes shows it.
badge='Available on <strong><code>docsrs</code> or <code>docsrs_dep</code></strong> only'
! grep -qF "$badge" "$doc/trait.Len.html" || fail "Len: the docs-only 1-tuple impl shows the badge"
echo "docs-check: the same crate without the attributes that hide the badge"
plain=$(mktemp -d)
trap 'rm -f "$log"; rm -rf "$plain"' EXIT
cp -R tests/docs-crate/. "$plain"
sed -i.orig "s|^all-tuples = { path = \"../..\" }|all-tuples = { path = \"$project_root\" }|" "$plain/Cargo.toml"
sed -i.orig '/feature(doc_cfg)/d; /doc(auto_cfg(/d' "$plain/src/lib.rs"
grep -q auto_cfg "$plain/src/lib.rs" && fail "the copy in $plain still hides the cfgs"
CARGO_TARGET_DIR="$CARGO_TARGET_DIR/plain" warning_free "${unstable[@]}" rustdoc \
  --manifest-path "$plain/Cargo.toml" --lib -- --cfg docsrs
grep -qF "$badge" "$CARGO_TARGET_DIR/plain/doc/tuple_docs/trait.Len.html" ||
  fail "Len: without the attributes the docs-only 1-tuple impl lacks its badge"

CARGO_TARGET_DIR="$target_root" bash "$project_root/scripts/docs-browser-check.sh"
echo "docs-check: ok ($doc)"
