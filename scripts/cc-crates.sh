# Sourced after cargo-env.sh. Where crates.io is out of reach, the cc that its
# users get today: cc_crates DIR joins Debian's packaged crates with the crate
# files of .ci/crates into one cargo directory source at DIR, for
# ALL_TUPLES_CRATES (scripts/toolchains.sh --cc today, bench/run.sh build).
cc_crates() {
  local dir=$1 crate file name
  rm -rf "$dir"
  mkdir -p "$dir"
  # A link per Debian crate, an unpacked folder per crate file.
  for crate in "$debian_registry"/*/; do
    ln -s "${crate%/}" "$dir/$(basename "$crate")"
  done
  for file in "$project_root"/.ci/crates/*.crate; do
    name=$(basename "$file" .crate)
    rm -f "$dir/$name"
    tar -xzf "$file" -C "$dir"
    printf '{"files":{},"package":"%s"}' "$(sha256sum "$file" | cut -d' ' -f1)" >"$dir/$name/.cargo-checksum.json"
  done
}
