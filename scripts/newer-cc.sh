#!/usr/bin/env bash
# The crate with the cc that crates.io users get today, where crates.io is out
# of reach: Debian's packaged crates joined with the crate files of .ci/crates
# (cc 1.4.2 and 1.4.0, their dependencies) into one cargo directory source, and
# a copy of the tree, so that the checkout's own Cargo.lock stays as it is.
#   newest  a new lockfile takes cc 1.4.2: `cargo test` and the build
#           environments (tests/build_script/build_env.sh) pass with it
#   nightly the same lockfile with rustup's nightly: `cargo test` passes
#           (skipped, and said so, where rustup has no nightly)
#   msrv    Debian's cargo and rustc 1.63: with a new lockfile, which holds
#           cc 1.4.2 for MSVC hosts, `cargo test` passes
# Usage: bash scripts/newer-cc.sh [newest] [nightly] [msrv]   (default: all three)
set -euo pipefail
source "$(dirname "$0")/setup.sh" build test
cd "$project_root"
legs=("$@")
[ ${#legs[@]} -gt 0 ] || legs=(newest nightly msrv)

work="${CARGO_TARGET_DIR:-$project_root/target}/newer-cc"
fail() {
  echo "newer-cc: FAILED: $*" >&2
  exit 1
}

source scripts/cc-crates.sh
source_dir="$work/crates"
cc_crates "$source_dir"

# The tree as it is, uncommitted changes included, without its lockfile.
tree="$work/tree"
rm -rf "$tree"
mkdir -p "$tree"
git ls-files -z --cached --others --exclude-standard | grep -zv '^Cargo.lock$' |
  while IFS= read -r -d '' file; do if [ -e "$file" ]; then printf '%s\0' "$file"; fi; done |
  tar --null -T - -cf - | tar -xf - -C "$tree"
export ALL_TUPLES_CRATES="$source_dir"

# The version of `crate` in the copy's lockfile.
locked() { sed -n "/^name = \"$1\"$/{n;s/^version = \"\\(.*\\)\"$/\\1/p}" "$tree/Cargo.lock"; }

for leg in "${legs[@]}"; do
  case "$leg" in
    newest)
      (cd "$tree" && source scripts/cargo-env.sh && cargo generate-lockfile --quiet)
      [ "$(locked cc)" = 1.4.2 ] || fail "[newest] the lockfile took cc $(locked cc), not 1.4.2"
      echo "newer-cc: [newest] cc $(locked cc), find-msvc-tools $(locked find-msvc-tools), shlex $(locked shlex)"
      # A proc macro's build-dependencies follow the host: no cc here, whatever the target.
      for target in "" x86_64-pc-windows-msvc; do
        tree_log=$(cd "$tree" && source scripts/cargo-env.sh 2>/dev/null &&
          cargo tree --quiet -e normal,build --prefix none ${target:+--target "$target"} 2>&1) || fail "[newest] cargo tree: $tree_log"
        if grep -q '^cc ' <<<"$tree_log"; then fail "[newest] cargo tree ${target:+--target $target }builds cc: $tree_log"; fi
      done
      log=$(cd "$tree" && source scripts/cargo-env.sh 2>/dev/null && cargo build --lib 2>&1) || fail "[newest] build: $log"
      if grep -q '^warning' <<<"$log"; then fail "[newest] the build warned: $(grep -A4 '^warning' <<<"$log")"; fi
      (cd "$tree" && source scripts/cargo-env.sh && cargo test --quiet) || fail "[newest] cargo test"
      (cd "$tree" && bash tests/build_script/build_env.sh) || fail "[newest] build_env.sh"
      echo "newer-cc: [newest] ok"
      ;;
    nightly)
      if ! rustup run nightly rustc --version >/dev/null 2>&1; then
        echo "newer-cc: [nightly] skipped: rustup has no nightly toolchain"
        continue
      fi
      (cd "$tree" && export RUSTUP_TOOLCHAIN=nightly && source scripts/cargo-env.sh &&
        cargo generate-lockfile --quiet && cargo test --quiet) || fail "[nightly] cargo test"
      [ "$(locked cc)" = 1.4.2 ] || fail "[nightly] the lockfile took cc $(locked cc), not 1.4.2"
      echo "newer-cc: [nightly] ok, cc $(locked cc)"
      ;;
    msrv)
      msrv=(env RUSTC=/usr/bin/rustc RUSTDOC=/usr/bin/rustdoc /usr/bin/cargo)
      "${msrv[@]}" --version >/dev/null 2>&1 || fail "[msrv] Debian's cargo is not installed"
      rm -f "$tree/Cargo.lock"
      # cc, which needs Rust 1.64 from 1.4.1 on, is built on MSVC hosts alone:
      # here Rust 1.63 builds with whatever the new lockfile holds.
      (cd "$tree" && source scripts/cargo-env.sh && "${msrv[@]}" test --quiet) || fail "[msrv] cargo test with Rust 1.63"
      [ "$(locked cc)" = 1.4.2 ] || fail "[msrv] the lockfile took cc $(locked cc), not 1.4.2"
      echo "newer-cc: [msrv] ok, unpinned (the lockfile holds cc $(locked cc) for MSVC hosts)"
      ;;
    *) fail "unknown leg $leg (newest, nightly, msrv)" ;;
  esac
done
