# Sourced by the project's scripts. On a machine that cannot reach crates.io,
# points cargo (and the cargo that trybuild runs inside the tests) at Debian's
# packaged crates through a private CARGO_HOME. Nothing is changed for anyone
# who can reach crates.io, and nothing in the repository redirects cargo.
# Sourcing it again in the same shell asks the network no second time.

# ALL_TUPLES_CRATES names another directory of crates to use in its place
# (cc_crates of scripts/cc-crates.sh makes one that holds the cc of crates.io users).
project_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Ends the script with `NAME: FAILED: MESSAGE` on stderr.
fail() {
  echo "$(basename "$0" .sh): FAILED: $*" >&2
  exit 1
}

debian_registry=/usr/share/cargo/registry
crates_source=${ALL_TUPLES_CRATES:-$debian_registry}

reaches_crates_io() {
  command -v curl >/dev/null 2>&1 || return 1
  curl --silent --fail --max-time 5 --output /dev/null https://index.crates.io/config.json
}

if [ -z "${crates_offline:-}" ]; then
  crates_offline=no
  if [ -z "${ALL_TUPLES_ONLINE:-}" ] && ! reaches_crates_io; then
    crates_offline=yes
  fi
fi

offline_home="$project_root/target/offline-cargo-home${ALL_TUPLES_CRATES:+-$(basename "$crates_source")}"
if [ "$crates_offline" = yes ] && [ -d "$crates_source" ] && [ "${CARGO_HOME:-}" != "$offline_home" ]; then
  mkdir -p "$offline_home"
  # Written aside and renamed: a cargo of a script running meanwhile reads the
  # old file or the new one, never half of one.
  cat > "$offline_home/config.toml.$$" <<TOML
[source.crates-io]
replace-with = "offline"

[source.offline]
directory = "$crates_source"

[net]
offline = true
TOML
  mv -f "$offline_home/config.toml.$$" "$offline_home/config.toml"
  # rustup's proxies find their toolchains through RUSTUP_HOME, not CARGO_HOME.
  export RUSTUP_HOME="${RUSTUP_HOME:-$HOME/.rustup}"
  export CARGO_HOME="$offline_home"
  echo "cargo-env: crates.io is out of reach; using the crates in $crates_source" >&2
fi

# Debian's proc-macro2 1.0.47 (under trybuild) turns on a nightly feature that
# nightly has since removed, unless no feature is allowed at all.
debian_nightly_rustflags="-Zallow-features="
if [ "$crates_offline" = yes ] && [ -d "$debian_registry" ] &&
  (cd "$project_root" && "${RUSTC:-rustc}" --version 2>/dev/null) | grep -q -- '-nightly' &&
  [[ " ${RUSTFLAGS:-} " != *" $debian_nightly_rustflags "* ]]; then
  export RUSTFLAGS="${RUSTFLAGS:+$RUSTFLAGS }$debian_nightly_rustflags"
  echo "cargo-env: nightly with Debian's crates; RUSTFLAGS=\"$RUSTFLAGS\"" >&2
fi
