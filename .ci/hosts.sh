#!/usr/bin/env bash
# The crate on other hosts, each leg in its own Debian 12 root
# (.ci/foreign-host.sh), all legs side by side: the README's two commands
# in a fresh amd64 root where nothing is installed, the test command on i386,
# and the example and `cargo test` on arm64 and s390x (emulated, big-endian).
# Each leg writes its output to target/hosts/LEG.log and gets one line here;
# any failed leg fails the run. With fewer than 4 cores the emulated legs are
# skipped. As root on Debian, like foreign-host.sh.
# Usage: .ci/hosts.sh [LEG...]        the legs (all by default), now
#        .ci/hosts.sh start [LEG...]  the same in the background, ended
#                                     with the shell that starts it
#        .ci/hosts.sh wait            waits for that, prints its lines and
#                                     fails if it failed
set -euo pipefail
cd "$(dirname "$0")/.."

# leg    machine  setup.sh needs installed  command, in the root's clone
legs_table="
fresh    amd64    -                         bash scripts/run-example.sh && bash scripts/test-core-and-crate.sh
i386     i386     build,test                bash scripts/test-core-and-crate.sh
arm64    arm64    build                     bash scripts/run-example.sh && . scripts/cargo-env.sh && cargo test
s390x    s390x    build                     bash scripts/run-example.sh && . scripts/cargo-env.sh && cargo test
"
emulated_legs="arm64 s390x"
emulated_cores=4
leg_timeout=40m
# A leg whose logs have not grown for this long (seconds) has hung, and is run
# again, up to `tries` times in all: the longest quiet step of a sound run, the
# build script's rerun test under emulation, took 140 s.
silent_limit=360
tries=4

hosts_dir="${CARGO_TARGET_DIR:-target}/hosts"
mkdir -p "$hosts_dir"
background_log="$hosts_dir/hosts.log"
background_status="$hosts_dir/hosts.status"
background_lock="$hosts_dir/hosts.lock"

say() { echo "hosts: $*"; }
duration() { printf '%d min %02d s' $(($1 / 60)) $(($1 % 60)); }

# The table's row of LEG: "machine needs command".
leg_row() {
  awk -v leg="$1" '$1 == leg { $1 = ""; sub(/^ +/, ""); print; found = 1 } END { exit !found }' <<<"$legs_table"
}

# run_leg LEG MACHINE COMMAND [--with NEEDS]: one leg, its output in its log.
# qemu-user can hang a guest process that forks while another of its threads
# holds a lock (seen in cargo and rustdoc): its logs then stay silent. Such a try is stopped and the leg runs again; a failure does not.
run_leg() {
  local leg=$1 machine=$2 command=$3 log="$hosts_dir/$1.log" try pid status silent last
  shift 3
  trap 'kill -TERM "$pid" 2>/dev/null; wait "$pid"; exit 143' TERM
  for try in $(seq "$tries"); do
    timeout --kill-after=1m "$leg_timeout" bash .ci/foreign-host.sh "$@" "$machine" bash -c "$command" \
      >"$log" 2>&1 </dev/null &
    pid=$! silent=0
    while kill -0 "$pid" 2>/dev/null; do
      sleep 15 &
      wait $!
      # The leg's log, or while its root is made, the root's log.
      last=$({ stat -c %Y "$log" "$hosts_dir/$machine"-*.log 2>/dev/null || true; } | sort -n | tail -n 1)
      if [ $(($(date +%s) - last)) -ge "$silent_limit" ]; then
        silent=1
        kill -TERM "$pid" 2>/dev/null
        break
      fi
    done
    status=0
    wait "$pid" || status=$?
    [ "$silent" = 1 ] || return "$status"
    if [ "$try" = "$tries" ]; then
      say "$leg: its logs were silent for $((silent_limit / 60)) min in each of $tries tries: stopped"
      return 1
    fi
    mv -f "$log" "$hosts_dir/$leg.silent.log"
    say "$leg: its logs were silent for $((silent_limit / 60)) min (a hung emulator): stopped and run again ($hosts_dir/$leg.silent.log)"
  done
}

# Runs the legs side by side and prints one line for each as it ends.
run_legs() {
  local legs=("$@") leg row machine needs command started pid status failed=0
  [ ${#legs[@]} -gt 0 ] || mapfile -t legs < <(awk 'NF { print $1 }' <<<"$legs_table")
  for leg in "${legs[@]}"; do
    leg_row "$leg" >/dev/null || { say "unknown leg $leg"; return 2; }
  done
  local cores
  cores=$(nproc)
  if [ "$cores" -lt "$emulated_cores" ]; then
    local kept=() skipped=()
    for leg in "${legs[@]}"; do
      if [[ " $emulated_legs " == *" $leg "* ]]; then skipped+=("$leg"); else kept+=("$leg"); fi
    done
    if [ ${#skipped[@]} -gt 0 ]; then
      say "${skipped[*]}: skipped: emulating them needs $emulated_cores cores or more, this machine has $cores"
    fi
    legs=(${kept[@]+"${kept[@]}"})
  fi
  declare -A leg_of_pid=()
  for leg in "${legs[@]}"; do
    row=$(leg_row "$leg")
    read -r machine needs command <<<"$row"
    local with=()
    if [ "$needs" != - ]; then with=(--with "$needs"); fi
    run_leg "$leg" "$machine" "$command" ${with[@]+"${with[@]}"} &
    leg_of_pid[$!]=$leg
  done
  trap 'say "stopping ${leg_of_pid[*]}"; kill -TERM "${!leg_of_pid[@]}" 2>/dev/null; wait; exit 143' TERM INT
  started=$SECONDS
  while [ ${#leg_of_pid[@]} -gt 0 ]; do
    status=0
    wait -n -p pid "${!leg_of_pid[@]}" || status=$?
    leg=${leg_of_pid[$pid]}
    unset "leg_of_pid[$pid]"
    if [ "$status" -eq 0 ]; then
      say "$leg: passed in $(duration $((SECONDS - started))) ($hosts_dir/$leg.log)"
    else
      failed=1
      [ "$status" -ne 124 ] || say "$leg: stopped after $leg_timeout"
      say "$leg: FAILED (exit $status) in $(duration $((SECONDS - started))); the end of $hosts_dir/$leg.log:"
      tail -n 25 "$hosts_dir/$leg.log" | sed 's/^/  | /'
    fi
  done
  trap - TERM INT
  return "$failed"
}

case "${1:-}" in
  start)
    shift
    exec {lock}>"$background_lock"
    flock -n "$lock" || { say "a background run is still going"; exit 1; }
    rm -f "$background_status"
    parent=$PPID
    # Holds the lock until it ends; stops the legs if the starting shell ends first.
    (
      trap 'kill -TERM "$runner" 2>/dev/null; wait "$runner"; exit 143' TERM
      tail --pid="$parent" -f /dev/null &
      watcher=$!
      : >"$background_log"
      run_legs "$@" >>"$background_log" 2>&1 &
      runner=$!
      status=0
      wait -n "$watcher" "$runner" || status=$?
      if kill -0 "$runner" 2>/dev/null; then
        echo "hosts: stopped: the shell that started the legs has ended" >>"$background_log"
        kill -TERM "$runner"
        status=0
        wait "$runner" || status=$?
      else
        kill "$watcher"
      fi
      echo "$status" >"$background_status"
    ) </dev/null >/dev/null 2>&1 &
    say "started in the background: ${*:-all legs}; \`bash .ci/hosts.sh wait\` for the result"
    ;;
  wait)
    exec {lock}>"$background_lock"
    flock "$lock"
    if [ ! -f "$background_status" ]; then
      say "no background run to wait for (bash .ci/hosts.sh start)"
      exit 1
    fi
    cat "$background_log"
    exit "$(cat "$background_status")"
    ;;
  *) run_legs "$@" ;;
esac
