#!/usr/bin/env bash
# Counts the system calls of one JAM save and of reading one message: runs
# the area driver under strace -c -f and prints the differences between
# runs, call by call.
#   bench/count_syscalls.sh BUILD_DIR [N]
#   save: N saves minus 0 saves, divided by N
#   read: N saves and one reading of the area minus N saves, divided by N
#   long save: N saves of 12000 characters minus 0 saves, by N
#   held lock: N saves under one area lock minus 0 saves, by N (the lock,
#   its release and the header info write shared by all N)
#   FORMAT=F counts the *.MSG saves and reads instead (fidomsg_area_driver;
#   no long saves, no lock).
set -euo pipefail
build=${1:?usage: count_syscalls.sh BUILD_DIR [N]}
n=${2:-1000}
format=${FORMAT:-J}
driver="$build/bin/jam_area_driver"
[ "$format" = F ] && driver="$build/bin/fidomsg_area_driver"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Prints "syscall calls" lines, sorted, for one run of the driver.
count() {
  local name=$1
  shift
  mkdir -p "$work/area.$name"
  strace -c -f -o "$work/strace.$name" "$driver" "$work/area.$name" "$@" >/dev/null
  # strace -c rows: % time, seconds, usecs/call, calls, [errors,] syscall
  awk '$1 ~ /^[0-9.]+$/ && NF >= 5 && $NF != "total" { print $NF, $4 }' "$work/strace.$name" | sort
}

difference() {  # per-operation difference of two counts
  join -a 2 -e 0 -o 0,1.2,2.2 "$1" "$2" |
    awk -v n="$n" '{ d = ($3 - $2) / n; if (d > 0.0005) { printf "  %-12s %8.3f\n", $1, d; t += d } }
                   END { printf "  %-12s %8.3f\n", "total", t }'
}

count none 0 >"$work/count.none"
count saved "$n" >"$work/count.saved"
count read "$n" 1 >"$work/count.read"
echo "system calls per save:"
difference "$work/count.none" "$work/count.saved"
echo "system calls per message read (header and text):"
difference "$work/count.saved" "$work/count.read"
[ "$format" = F ] && exit 0
count long "$n" 0 12000 >"$work/count.long"
echo "system calls per save of a 12000-character text:"
difference "$work/count.none" "$work/count.long"
count held "$n" 0 300 1 >"$work/count.held"
echo "system calls per save, $n saves under one held area lock:"
difference "$work/count.none" "$work/count.held"
