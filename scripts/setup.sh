#!/usr/bin/env bash
# Checks that this machine has what a command needs and installs what is
# missing with apt-get where it can (as root, with apt). Idempotent: nothing is
# installed that is present. Sourced by the scripts that need it, so that the
# cargo settings of cargo-env.sh reach them; also runs on its own.
# Usage: [source] scripts/setup.sh NEED... [-- DEBIAN-PACKAGE...]
#        scripts/setup.sh --list NEED...
#   NEED: build, test, lint, bench or docs (the table below); the packages after `--` are
#   checked by their Debian status (what CI needs besides). --list prints the
#   Debian packages of the needs, one a line, present or not, and installs nothing.
# Where crates.io is out of reach, the crates in Cargo.toml's build- and
# dev-dependencies must be in Debian's registry, each one (librust-NAME-dev):
# cargo resolves them all for any build of this package, an example's too.

# need    check                          Debian package
setup_table="
build     cxx                            g++
build     command:cargo                  cargo
build     command:rustc                  rustc
test      command:cmake                  cmake
test      cmake-build-tool               make
test      header:gtest/gtest.h           libgtest-dev
lint      command:npm                    npm
bench     command:python3                python3
bench     command:valgrind               valgrind
bench     file:/usr/bin/time             time
bench     header:benchmark/benchmark.h   libbenchmark-dev
bench     crate:syn                      librust-syn-dev
bench     crate:quote                    librust-quote-dev
docs      browser                        chromium
"

source "$(dirname "${BASH_SOURCE[0]}")/cargo-env.sh"

# Rows of the build need for the crates of a Cargo.toml section, its
# platform-specific forms too: cargo resolves them all, on every host.
setup_crate_rows() {
  awk -v section="$1" '/^\[/ { on = $0 ~ ("^\\[(target\\..*\\.)?" section "\\]$"); next }
    on && /^[A-Za-z0-9_-]+ *=/ { sub(/ *=.*/, ""); print }' "$project_root/Cargo.toml" |
    sort -u | while read -r crate; do
      echo "build crate:$crate librust-$(tr _ - <<<"$crate")-dev"
    done
}

setup_on_windows() { case "${OSTYPE:-}" in msys* | cygwin* | win*) return 0 ;; esac; return 1; }

# Whether HEADER is where the tests' CMake build finds it: the system's folders,
# or those of CMAKE_PREFIX_PATH (a Homebrew or vcpkg prefix).
setup_has_header() {
  local separator=: prefixes prefix
  if setup_on_windows; then separator=';'; fi
  IFS="$separator" read -ra prefixes <<<"${CMAKE_PREFIX_PATH:-}"
  for prefix in /usr /usr/local ${prefixes[@]+"${prefixes[@]}"}; do
    [ -e "$prefix/include/$1" ] && return 0
  done
  return 1
}

# Whether CHECK holds on this machine.
setup_present() {
  local check=$1
  case "$check" in
    cxx) command -v "${CXX:-c++}" >/dev/null 2>&1 ;;
    browser) command -v "${CHROMIUM:-chromium}" >/dev/null 2>&1 ;;
    # CMake's default generator is make's, except on Windows (Visual Studio's).
    cmake-build-tool)
      [ -n "${CMAKE_GENERATOR:-}" ] || setup_on_windows || command -v make >/dev/null 2>&1
      ;;
    command:*) command -v "${check#command:}" >/dev/null 2>&1 ;;
    file:*) [ -e "${check#file:}" ] ;;
    header:*) setup_has_header "${check#header:}" ;;
    # Cargo reads a crate of the registry from its own folder, NAME-VERSION.
    crate:*)
      [ "$crates_offline" = no ] || compgen -G "$debian_registry/${check#crate:}-[0-9]*/Cargo.toml" >/dev/null
      ;;
    package:*)
      dpkg-query -W -f='${Status}' "${check#package:}" 2>/dev/null | grep -q 'install ok installed'
      ;;
  esac
}

# What CHECK looks for, in words.
setup_label() {
  case "$1" in
    cxx) echo "a C++17 compiler (${CXX:-c++})" ;;
    browser) echo "Chromium (${CHROMIUM:-chromium})" ;;
    crate:*) echo "the crate ${1#crate:}" ;;
    cmake-build-tool) echo "make (CMake's build tool)" ;;
    *) echo "${1#*:}" ;;
  esac
}

# Prints "need check package" for each row of the needs asked for: the table's,
# the crates', and the packages given after `--`.
setup_rows() {
  local need check package wanted
  {
    echo "$setup_table"
    setup_crate_rows build-dependencies
    setup_crate_rows dev-dependencies
    for package in "${setup_packages[@]}"; do echo "extra package:$package $package"; done
  } | while read -r need check package; do
    [ -n "$need" ] || continue
    for wanted in "${setup_needs[@]}" extra; do
      if [ "$need" = "$wanted" ]; then
        echo "$need $check $package"
        break
      fi
    done
  done
}

# Prints "package<TAB>what" for each row of the needs asked for whose check fails.
setup_missing() {
  local need check package
  setup_rows | while read -r need check package; do
    setup_present "$check" || printf '%s\t%s\n' "$package" "$(setup_label "$check")"
  done
}

# The second column of setup_missing's lines, as "a, b, c".
setup_names() { cut -f2 <<<"$1" | paste -sd, - | sed 's/,/, /g'; }

setup_needs=()
setup_packages=()
setup_list_only=no
while [ $# -gt 0 ]; do
  case "$1" in
    --) shift; setup_packages=("$@"); break ;;
    --list) setup_list_only=yes ;;
    build | test | lint | bench | docs) setup_needs+=("$1") ;;
    *) echo "setup: unknown need $1 (build, test, lint, bench, docs)" >&2; exit 2 ;;
  esac
  shift
done

if [ "$setup_list_only" = yes ]; then
  setup_rows | awk '{ print $3 }' | sort -u
  exit 0
fi

setup_list=$(setup_missing)
if [ -n "$setup_list" ]; then
  setup_what=$(setup_names "$setup_list")
  setup_install=$(cut -f1 <<<"$setup_list" | sort -u | paste -sd' ' -)
  if [ "$(id -u)" != 0 ] || ! command -v apt-get >/dev/null 2>&1; then
    echo "setup: missing $setup_what; install them (on Debian, as root: apt-get install $setup_install) and run this again" >&2
    exit 1
  fi
  echo "setup: installing $setup_install with apt-get (missing: $setup_what)" >&2
  setup_log=$(mktemp)
  if ! { apt-get update -qq && DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends $setup_install; } >"$setup_log" 2>&1; then
    tail -n 20 "$setup_log" >&2
    echo "setup: apt-get install $setup_install failed (above)" >&2
    rm -f "$setup_log"
    exit 1
  fi
  rm -f "$setup_log"
  # The crates' folder may be new: cargo-env.sh now points cargo at it.
  source "$(dirname "${BASH_SOURCE[0]}")/cargo-env.sh"
  setup_list=$(setup_missing)
  if [ -n "$setup_list" ]; then
    echo "setup: still missing after installing $setup_install: $(setup_names "$setup_list")" >&2
    exit 1
  fi
fi
unset setup_list setup_what setup_install setup_log
