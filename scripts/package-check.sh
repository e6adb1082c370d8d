#!/usr/bin/env bash
# Checks the crate as it would be published: the package holds the Rust and
# C++ sources, headers, README, CHANGELOG and licenses that the build needs,
# and the sources of the tests and examples, so that cargo drops no target
# (it warns for each one whose file stays out), and nothing else; cargo
# packages it without a warning; it builds (cargo's own verification); and
# its tests pass from the unpacked tarball.
set -euo pipefail
source "$(dirname "$0")/cargo-env.sh"
cd "$project_root"

export CARGO_TARGET_DIR="${CARGO_TARGET_DIR:-$project_root/target}/package-check"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The working tree is packaged as it is, so that uncommitted files are judged too.
cargo package --list --allow-dirty >"$work/list" 2>"$work/list.err" || {
  cat "$work/list.err" >&2
  fail "cargo package --list"
}

allowed='^(Cargo\.toml|Cargo\.toml\.orig|Cargo\.lock|\.cargo_vcs_info\.json|README\.md|CHANGELOG\.md|LICENSE-MIT|LICENSE-APACHE|build\.rs|core/core\.flags|src/.*\.rs|core/.*\.(cpp|hpp|h)|examples/[^/]*\.rs|tests/[^/]*\.rs|tests/ui/.*\.(rs|stderr)|tests/ui/rustc-version)$'
if grep -Ev "$allowed" "$work/list" >"$work/extra"; then
  fail "files the build does not need are packaged: $(tr '\n' ' ' <"$work/extra")"
fi
for required in Cargo.toml README.md CHANGELOG.md LICENSE-MIT LICENSE-APACHE build.rs src/lib.rs core/core.flags; do
  grep -qx "$required" "$work/list" || fail "$required is not packaged"
done
# Every C++ file under core/ ships, whether or not the build script names it today.
while IFS= read -r file; do
  grep -qxF "$file" "$work/list" || fail "$file is not packaged"
done < <(find core -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' \) | sort)
# So does every target's source and the UI cases' snapshots.
while IFS= read -r file; do
  grep -qxF "$file" "$work/list" || fail "$file is not packaged"
done < <({
  find examples tests -maxdepth 1 -name '*.rs'
  find tests/ui -path tests/ui/wip -prune -o -type f -print
} | sort)
echo "package-check: $(wc -l <"$work/list") files listed, all needed"

# The lockfile that `cargo publish` would ship: Debian's registry lacks some
# crates' checksums and writes this text in their place, which cargo then
# refuses wherever the lockfile is used (docs.rs, `--locked`).
placeholders() {
  grep -B3 'Could not get crate checksum' "$1" | sed -n 's/^name = "\(.*\)"$/\1/p' | paste -sd' ' -
}
lockfile=()
if [ "$crates_offline" = yes ]; then
  cargo generate-lockfile --quiet
  unsound=$(placeholders Cargo.lock)
  if [ -n "$unsound" ]; then
    # Checked without it, since no offline lockfile can be sound.
    echo "package-check: crates.io is out of reach and Debian's registry has no checksums for $unsound; the package is checked without its lockfile: publish from a machine that reaches crates.io"
    lockfile=(--exclude-lockfile)
  fi
fi
# Builds the packaged crate in isolation from the working tree.
cargo package --allow-dirty ${lockfile[@]+"${lockfile[@]}"} >"$work/package.log" 2>&1 || {
  cat "$work/package.log" >&2
  fail "cargo package"
}
if grep '^warning' "$work/package.log"; then
  fail "cargo package warned"
fi
version=$(sed -n 's/^version = "\(.*\)"$/\1/p' Cargo.toml | head -n 1)
crate="$CARGO_TARGET_DIR/package/all-tuples-$version.crate"
[ -f "$crate" ] || fail "$crate was not written"
echo "package-check: built $(basename "$crate") ($(wc -c <"$crate") bytes)"

tar -xzf "$crate" -C "$work"
unpacked="$work/all-tuples-$version"
if [ -f "$unpacked/Cargo.lock" ] && [ -n "$(placeholders "$unpacked/Cargo.lock")" ]; then
  fail "the packaged Cargo.lock holds checksum placeholders for $(placeholders "$unpacked/Cargo.lock"): publish from a machine that reaches crates.io"
fi
grep -q '^\[package.metadata.docs.rs\]' "$unpacked/Cargo.toml" || fail "package.metadata.docs.rs is not set"
sed -n '/^\[package.metadata.docs.rs\]/,/^\[/p' "$unpacked/Cargo.toml" | tr -d ' \n' |
  grep -qF 'rustdoc-args=["--cfg","docsrs"' || fail "docs.rs does not pass --cfg docsrs"

# Unit tests and the documentation's examples, from the tarball alone.
(cd "$unpacked" && CARGO_TARGET_DIR="$work/target" cargo test) || fail "cargo test in the unpacked crate"
echo "package-check: ok"
