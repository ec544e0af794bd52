#!/usr/bin/env bash
# Compares the JAM benchmarks with another library's benchmark program that
# does the same work (a program printing "peer J save_short msgs/s N",
# "save_long" and "read_all" lines for `round DIR 1`): both run one after
# the other, ROUNDS times, and the median of the per-round ratios (this
# project / the other) is printed for each case. The saves under one held
# lock are set against the other's short save.
#   bench/compare_peer.sh BUILD_DIR PEER_PROGRAM [ROUNDS]
set -euo pipefail
build=${1:?usage: compare_peer.sh BUILD_DIR PEER_PROGRAM [ROUNDS]}
peer=${2:?usage: compare_peer.sh BUILD_DIR PEER_PROGRAM [ROUNDS]}
rounds=${3:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "cores: $(nproc), load before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf "%-5s %10s %10s %10s %10s | %10s %10s %10s %10s | %6s %6s %6s %6s %6s\n" round \
  short long held read p.short p.long p.read p.reopen r.short r.long r.held r.read r.reop
for r in $(seq 1 "$rounds"); do
  "$build/bin/vantrel_bench" --benchmark_filter='BM_Jam' >"$work/ours" 2>/dev/null
  mkdir -p "$work/peer"
  "$peer" round "$work/peer" 1 >"$work/theirs" 2>&1
  rm -rf "$work/peer"
  # "msgs/s=69.8072k/s" -> 69807.2
  ours() {
    awk -v name="$1" '$1 ~ "^"name"/" { for (i = 1; i <= NF; i++) if ($i ~ /^msgs\/s=/) {
      v = $i; sub(/^msgs\/s=/, "", v); sub(/\/s$/, "", v); m = 1
      if (v ~ /k$/) m = 1e3; if (v ~ /M$/) m = 1e6; sub(/[kM]$/, "", v); print v * m } }' "$work/ours"
  }
  theirs() { awk -v name="$1" -v col="$2" '$1 == "peer" && $2 == "J" && $3 == name { print $col }' "$work/theirs"; }
  s=$(ours BM_JamSaveShort); l=$(ours BM_JamSaveLong); h=$(ours BM_JamSaveHeldLock); d=$(ours BM_JamReadAll)
  ps=$(theirs save_short 5); pl=$(theirs save_long 5); pd=$(theirs read_all 5)
  po=$(awk '$1 == "peer" && $2 == "J" && $3 == "read_all" { for (i = 1; i < NF; i++) if ($i == "pass") print $(i + 1) + 0 }' "$work/theirs")
  echo "$r $s $l $h $d $ps $pl $pd $po" >>"$work/table"
  awk '{ printf "%-5s %10.0f %10.0f %10.0f %10.0f | %10.0f %10.0f %10.0f %10.0f | %6.2f %6.2f %6.2f %6.2f %6.2f\n",
         $1, $2, $3, $4, $5, $6, $7, $8, $9, $2 / $6, $3 / $7, $4 / $6, $5 / $8, $5 / $9 }' <<<"$r $s $l $h $d $ps $pl $pd $po"
done
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
printf "median of per-round ratios: short %.2f  long %.2f  held lock %.2f  read (kept open) %.2f  read (reopened) %.2f\n" \
  "$(awk '{ print $2 / $6 }' "$work/table" | median)" "$(awk '{ print $3 / $7 }' "$work/table" | median)" \
  "$(awk '{ print $4 / $6 }' "$work/table" | median)" "$(awk '{ print $5 / $8 }' "$work/table" | median)" \
  "$(awk '{ print $5 / $9 }' "$work/table" | median)"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
