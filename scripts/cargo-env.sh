# Sourced by the project's scripts. On a machine that cannot reach crates.io,
# points cargo (and the cargo that trybuild runs inside the tests) at Debian's
# packaged crates through a private CARGO_HOME. Nothing is changed for anyone
# who can reach crates.io, and nothing in the repository redirects cargo.

project_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
debian_registry=/usr/share/cargo/registry

reaches_crates_io() {
  command -v curl >/dev/null 2>&1 || return 1
  curl --silent --fail --max-time 5 --output /dev/null https://index.crates.io/config.json
}

if [ -z "${ALL_TUPLES_ONLINE:-}" ] && ! reaches_crates_io && [ -d "$debian_registry" ]; then
  offline_home="$project_root/target/offline-cargo-home"
  mkdir -p "$offline_home"
  cat > "$offline_home/config.toml" <<TOML
[source.crates-io]
replace-with = "debian"

[source.debian]
directory = "$debian_registry"

[net]
offline = true
TOML
  # rustup's proxies find their toolchains through RUSTUP_HOME, not CARGO_HOME.
  export RUSTUP_HOME="${RUSTUP_HOME:-$HOME/.rustup}"
  export CARGO_HOME="$offline_home"
  echo "cargo-env: crates.io is out of reach; using the crates in $debian_registry" >&2
fi
