#!/usr/bin/env bash
# Compares the benchmarks of the three formats with another library's
# benchmark program that does the same work (a program printing lines
# "peer T save_short msgs/s N", "save_long" and "read_all" for `round DIR 1`,
# T being J, S or F): both run one after the other, ROUNDS times, and the
# median of the per-round ratios (this project / the other) is printed for
# each case.
#   JAM: short and long saves, short saves under one held lock (set against
#   the other's short save), reading every message of an area kept open
#   (against the other's kept open and reopened figures).
#   Squish: short saves, reading an area kept open.
#   *.MSG: short saves, reading an area opened (its directory scanned) on
#   every pass, against the other's reopened figure; and F.floor, the
#   platform calls of a whole-or-nothing save alone (BM_FidoSaveFloor, no
#   message built) against the other's short save: how near a save of ours
#   can come on this machine.
#   bench/compare_peer.sh BUILD_DIR PEER_PROGRAM [ROUNDS]
#   BENCH_BIN=DIR takes the benchmark programs from DIR instead of
#   BUILD_DIR/bin (an older build, for a before and after).
#   FORMATS=F (or JS, ...) compares only the cases of those formats.
set -euo pipefail
build=${1:?usage: compare_peer.sh BUILD_DIR PEER_PROGRAM [ROUNDS]}
peer=${2:?usage: compare_peer.sh BUILD_DIR PEER_PROGRAM [ROUNDS]}
rounds=${3:-5}
bin=${BENCH_BIN:-$build/bin}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# case name, our benchmark, the other's line (type, case, column: 5 for the
# rate, "pass" for the figure after "open+close per pass")
cases=(
  "J.short  BM_JamSaveShort     J save_short 5"
  "J.long   BM_JamSaveLong      J save_long 5"
  "J.held   BM_JamSaveHeldLock  J save_short 5"
  "J.read   BM_JamReadAll       J read_all 5"
  "J.reopen BM_JamReadAll       J read_all pass"
  "S.short  BM_SquishSaveShort  S save_short 5"
  "S.read   BM_SquishReadAll    S read_all 5"
  "F.short  BM_FidoSaveShort    F save_short 5"
  "F.read   BM_FidoReadAll      F read_all pass"
  "F.floor  BM_FidoSaveFloor    F save_short 5"
)
formats=${FORMATS:-JSF}
kept=()
for c in "${cases[@]}"; do [[ $formats == *"${c:0:1}"* ]] && kept+=("$c"); done
cases=("${kept[@]}")

# "msgs/s=69.8072k/s" -> 69807.2
ours() {
  awk -v name="$1" '$1 ~ "^"name"/" { for (i = 1; i <= NF; i++) if ($i ~ /^msgs\/s=/) {
    v = $i; sub(/^msgs\/s=/, "", v); sub(/\/s$/, "", v); m = 1
    if (v ~ /k$/) m = 1e3; if (v ~ /M$/) m = 1e6; sub(/[kM]$/, "", v); print v * m } }' "$work/ours"
}
theirs() {
  awk -v type="$1" -v name="$2" -v col="$3" '$1 == "peer" && $2 == type && $3 == name {
    if (col == "pass") { for (i = 1; i < NF; i++) if ($i == "pass") print $(i + 1) + 0 }
    else print $col }' "$work/theirs"
}

echo "cores: $(nproc), load before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf "%-6s" round
for c in "${cases[@]}"; do set -- $c; printf " %20s" "$1"; done
printf "\n"
for r in $(seq 1 "$rounds"); do
  {
    [[ $formats == *J* ]] && "$bin/vantrel_bench" --benchmark_filter='BM_Jam'
    [[ $formats == *S* ]] && "$bin/squish_bench" --benchmark_filter='BM_SquishSaveShort|BM_SquishReadAll'
    [[ $formats == *F* ]] && "$bin/fidomsg_bench" --benchmark_filter='BM_FidoSaveShort|BM_FidoReadAll|BM_FidoSaveFloor/'
    true
  } >"$work/ours" 2>/dev/null
  mkdir -p "$work/peer"
  if [[ $formats == *J* ]]; then
    "$peer" round "$work/peer" 1 >"$work/theirs" 2>&1
  else
    # The other's short save and reading, format by format ("save" lines
    # named as in its round).
    for t in $(echo "$formats" | grep -o .); do
      "$peer" save "$t" "$work/peer" 1000 1
      "$peer" read "$t" "$work/peer" 10000 1
    done 2>&1 | sed 's/^peer \(.\) save /peer \1 save_short /' >"$work/theirs"
  fi
  rm -rf "$work/peer"
  printf "%-6s" "$r"
  line=""
  for c in "${cases[@]}"; do
    set -- $c
    o=$(ours "$2"); t=$(theirs "$3" "$4" "$5")
    ratio=$(awk -v o="${o:-0}" -v t="${t:-0}" 'BEGIN { if (t > 0) printf "%.3f", o / t; else print "nan" }')
    printf " %8.0f/%-7.0f%4.2f" "${o:-0}" "${t:-0}" "$ratio"
    line="$line $ratio"
  done
  printf "\n"
  echo "$line" >>"$work/ratios"
done
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
echo "median of per-round ratios (this project / the other):"
i=1
for c in "${cases[@]}"; do
  set -- $c
  printf "  %-9s %5.2f\n" "$1" "$(awk -v k="$i" '{ print $k }' "$work/ratios" | median)"
  i=$((i + 1))
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
