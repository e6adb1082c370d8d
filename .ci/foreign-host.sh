#!/usr/bin/env bash
# Runs a command as root in a fresh Debian 12 (minbase) root of another
# machine, in a clone of this tree's HEAD at /root/all-tuples: natively in a
# chroot (amd64, and i386 on amd64) or emulated with qemu-user under proot
# (arm64, s390x; no binfmt handler is registered). The root, with the Debian
# packages of setup.sh's NEEDs installed, is made once from this machine's apt
# mirror and kept in target/hosts/ under a key of its package list; a run sees
# it through an overlay that is thrown away afterwards. Every mount is made in
# a private mount namespace, and no process outlives the run.
# Usage: .ci/foreign-host.sh [--with NEED[,NEED...]] ARCH COMMAND...
#   as root on Debian, with debootstrap, git and a C compiler, and for the
#   emulated machines proot and qemu-user-static.
set -euo pipefail
cd "$(dirname "$0")/.."
suite=bookworm
in_root_path=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin

usage() {
  echo "usage: .ci/foreign-host.sh [--with NEED[,NEED...]] ARCH COMMAND..." >&2
  exit 2
}
needs=()
if [ "${1:-}" = --with ]; then
  [ $# -ge 2 ] || usage
  IFS=, read -ra needs <<<"$2"
  shift 2
fi
[ $# -ge 2 ] || usage
arch=$1
shift
say() { echo "foreign-host $arch: $*" >&2; }

# How this machine runs ARCH's programs: natively, or with qemu-user (its name for ARCH).
host_arch=$(dpkg --print-architecture)
case "$host_arch:$arch" in
  "$arch:$arch" | amd64:i386) qemu= ;;
  *:arm64) qemu=aarch64 ;;
  *:s390x) qemu=s390x ;;
  *:ppc64el) qemu=ppc64le ;;
  *:riscv64) qemu=riscv64 ;;
  *) say "this machine ($host_arch) cannot run $arch programs"; exit 2 ;;
esac

# The first mirror of this machine's apt sources that carries the suite, from
# one-line (.list) or deb822 (.sources) files.
apt_mirror() {
  local files=() file
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    if [ -f "$file" ]; then files+=("$file"); fi
  done
  [ ${#files[@]} -gt 0 ] || return 0
  awk -v suite="$suite" '
    function paragraph() {
      if (!found && (" " types " ") ~ / deb / && (" " suites " ") ~ (" " suite " ") && uri != "") {
        print uri; found = 1
      }
      types = suites = uri = ""
    }
    FNR == 1 || /^[ \t]*$/ { paragraph() }
    /^Types:/ { types = $0; sub(/^Types:[ \t]*/, "", types) }
    /^URIs:/ { uri = $2 }
    /^Suites:/ { suites = $0; sub(/^Suites:[ \t]*/, "", suites) }
    /^deb[ \t]/ && !found {
      line = $0; gsub(/\[[^]]*\]/, "", line); split(line, field, " ")
      if (field[3] == suite) { print field[2]; found = 1 }
    }
    END { paragraph() }' "${files[@]}"
}
mirror=$(apt_mirror)
if [ -z "$mirror" ]; then
  say "no apt source of this machine carries $suite"
  exit 1
fi

packages=()
if [ ${#needs[@]} -gt 0 ]; then
  mapfile -t packages < <(bash scripts/setup.sh --list "${needs[@]}")
  if [ ${#packages[@]} -eq 0 ]; then
    say "setup.sh lists no package for ${needs[*]}"
    exit 1
  fi
fi

hosts_dir="${CARGO_TARGET_DIR:-target}/hosts"
mkdir -p "$hosts_dir"
hosts_dir=$(cd "$hosts_dir" && pwd)
key=$(printf '%s\n' "debootstrap --variant=minbase $suite $arch $mirror" "${packages[@]}" |
  sha256sum | cut -c1-16)
root="$hosts_dir/$arch-$key"

# qemu-user under proot needs .ci/enosys.c around it.
enosys="$hosts_dir/enosys"
if [ -n "$qemu" ] && { [ ! -x "$enosys" ] || [ .ci/enosys.c -nt "$enosys" ]; }; then
  "${CC:-cc}" -O2 -Wall -Wextra -Werror -o "$enosys.$$" .ci/enosys.c
  mv "$enosys.$$" "$enosys"
fi

# What runs in the namespace: with $lower set, $root becomes an overlay of it
# with $root.upper on top; then "$@" runs in $root.
namespace_script='
  set -e
  if [ -n "$lower" ]; then
    mount -t overlay overlay -o "lowerdir=$lower,upperdir=$root.upper,workdir=$root.work" "$root"
  fi
  if [ -z "$qemu" ]; then
    mount -t proc proc "$root/proc"
    mount --rbind /dev "$root/dev"
    mount -t sysfs sysfs "$root/sys"
    status=0
    chroot "$root" "$@" || status=$?
    exit "$status"
  fi
  exec "$enosys" proot -0 -q "qemu-$qemu-static" -r "$root" -w / -b /proc -b /dev -b /sys "$@"'

# Runs COMMAND in ROOT (over LOWER, if given), in the folder DIR, with a clean
# environment and this machine's name servers, in its own mount namespace and
# process group. Natively it has its own process ids too, so that nothing
# started inside outlives it; proot waits for every process it traces. (Under
# proot, in a process namespace dpkg loses track of its files.)
entered=
in_root() {
  local root=$1 lower=$2 dir=$3 namespace=(--mount --propagation private) top
  shift 3
  if [ -z "$qemu" ]; then namespace+=(--pid --fork --kill-child); fi
  top=$root
  if [ -n "$lower" ]; then top=$root.upper; fi
  rm -f "$top/etc/resolv.conf"
  cat /etc/resolv.conf >"$top/etc/resolv.conf"
  root=$root lower=$lower qemu=$qemu enosys=$enosys setsid unshare "${namespace[@]}" \
    bash -c "$namespace_script" namespace /usr/bin/env -i PATH="$in_root_path" HOME=/root \
    LANG=C.UTF-8 TERM="${TERM:-dumb}" DEBIAN_FRONTEND=noninteractive \
    /bin/sh -c 'cd "$0" && exec "$@"' "$dir" "$@" &
  entered=$!
  local status=0
  wait "$entered" || status=$?
  entered=
  return "$status"
}

run_dir=
partial=
cleanup() {
  if [ -n "$entered" ]; then kill -KILL -- "-$entered" 2>/dev/null || true; fi
  if [ -n "$run_dir" ]; then rm -rf "$run_dir"; fi
  if [ -n "$partial" ]; then rm -rf "$partial"; fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Makes the root from the mirror: debootstrap's first stage here, its second
# stage inside, then the packages.
make_root() {
  local log="$root.log" started=$SECONDS
  partial="$root.partial"
  rm -rf "$partial"
  say "making the root ($suite, $mirror${packages[*]:+, with ${packages[*]}}); log: $log"
  if ! {
    unshare --mount --propagation private \
      debootstrap --arch="$arch" --foreign --variant=minbase "$suite" "$partial" "$mirror" &&
      # --foreign leaves /proc a link to this machine's, which a mount would follow.
      rm -f "$partial/proc" && mkdir -p "$partial/proc" &&
      in_root "$partial" "" / /debootstrap/debootstrap --second-stage &&
      if [ ${#packages[@]} -gt 0 ]; then
        in_root "$partial" "" / sh -c 'apt-get update -qq &&
          apt-get install -y -qq --no-install-recommends "$@" && apt-get clean' sh "${packages[@]}"
      fi
  } >"$log" 2>&1; then
    tail -n 30 "$log" >&2
    say "making the root failed (above; all of it in $log)"
    exit 1
  fi
  mv "$partial" "$root"
  partial=
  say "made the root in $((SECONDS - started)) s"
}

# One root per machine and package list: a new list makes a new root, and the
# others of this machine go.
exec {lock}>"$hosts_dir/$arch.lock"
flock "$lock"
if [ ! -d "$root" ]; then make_root; fi
for old in "$hosts_dir/$arch"-*; do
  case "$old" in "$root" | "$root.log") ;; *) rm -rf "$old" ;; esac
done
flock -u "$lock"

run_dir=$(mktemp -d "$hosts_dir/run-$arch.XXXXXX")
mkdir "$run_dir/root" "$run_dir/root.upper" "$run_dir/root.work" \
  "$run_dir/root.upper/etc" "$run_dir/root.upper/root"
chmod --reference="$root/etc" "$run_dir/root.upper/etc"
chmod --reference="$root/root" "$run_dir/root.upper/root"
head=$(git rev-parse HEAD)
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  say "uncommitted changes are not in the clone of HEAD ($head)"
fi
git clone --quiet --no-checkout . "$run_dir/root.upper/root/all-tuples"
git -C "$run_dir/root.upper/root/all-tuples" checkout --quiet --detach "$head"
say "running $* (in /root/all-tuples, HEAD $(git rev-parse --short HEAD))"
in_root "$run_dir/root" "$root" /root/all-tuples "$@"
