#!/usr/bin/env bash
# The per-message cost of each operation at every area size against its
# cost at 1,000 messages (from scale_bench, the median of REPS repetitions),
# then the peak resident memory of each vantrel-area command on an area of
# 1,000,000 messages (*.MSG: 30,000), measured with /usr/bin/time -v; the
# commands that change the area (delete, check --repair, purge, pack) run
# last, in that order, on the same area; on the Squish area a repair of one
# damaged index entry follows.
#   bench/scale_table.sh BUILD_DIR [REPS] [FILTER]       (FILTER: a scale_bench regex)
#   SCALE_MEMORY=0 leaves the memory part out; SCALE_BENCH=... runs another
#   scale_bench binary (an older build, for a before and after table).
set -euo pipefail
build=${1:?usage: scale_table.sh BUILD_DIR [REPS] [FILTER]}
reps=${2:-3}
filter=${3:-BM_Scale}
bench=${SCALE_BENCH:-$build/bin/scale_bench}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "cores: $(nproc), load before: $(cut -d' ' -f1-3 /proc/loadavg)"
"$bench" --benchmark_filter="$filter" --benchmark_repetitions="$reps" \
  --benchmark_report_aggregates_only=true >"$work/out" 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
grep -q "ERROR OCCURRED" "$work/out" && grep "ERROR OCCURRED" "$work/out" >&2
# BM_ScaleSave/J/1000/iterations:1/manual_time_median ... ns/msg=11.1557k
awk '
  function value(s,   m) { m = 1; if (s ~ /k$/) m = 1e3; if (s ~ /M$/) m = 1e6; if (s ~ /G$/) m = 1e9
                           sub(/[kMG]$/, "", s); return s * m }
  $1 ~ /_median$/ {
    split($1, part, "/"); op = part[1]; sub(/^BM_Scale/, "", op); fmt = part[2]; n = part[3]
    for (i = 2; i <= NF; i++) if ($i ~ /^ns\/msg=/) { v = $i; sub(/^ns\/msg=/, "", v); cost[fmt "/" op, n] = value(v) }
    key = fmt "/" op; if (!(key in seen)) { seen[key] = 1; order[++keys] = key }
    if (!(n in sizes)) { sizes[n] = 1; size[++nsizes] = n }
  }
  END {
    for (a = 2; a <= nsizes; a++)  # the sizes in order
      for (b = a; b > 1 && size[b - 1] + 0 > size[b] + 0; b--) { t = size[b]; size[b] = size[b - 1]; size[b - 1] = t }
    printf "%-18s", "ns per message"
    for (j = 1; j <= nsizes; j++) printf " %16s", size[j]
    printf "   worst/1k\n"
    for (k = 1; k <= keys; k++) {
      key = order[k]; printf "%-18s", key; base = ""; worst = 0
      for (j = 1; j <= nsizes; j++) {
        n = size[j]
        if (!((key, n) in cost)) { printf " %16s", "-"; continue }
        c = cost[key, n]; if (base == "") base = c
        r = c / base; if (r > worst) worst = r
        printf " %9.0f (%4.2f)", c, r
      }
      printf "   %5.2f%s\n", worst, (worst > 1.5 ? "  OVER" : "")
    }
  }' "$work/out"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

[ "${SCALE_MEMORY:-1}" = 0 ] && exit 0
area="$build/bin/vantrel-area"
[ -x /usr/bin/time ] || { echo "no /usr/bin/time (Debian package time)" >&2; exit 1; }
peak() {  # peak resident set in kB of a command, its output thrown away
  /usr/bin/time -v "$@" >/dev/null 2>"$work/time" </dev/null || true
  awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time"
}
status() {  # what the last measured command said when it did not end well
  awk -F': ' '/Exit status/ { if ($2 != 0) printf "  (exit %s)", $2 }' "$work/time"
}
echo
printf "%-8s %-36s %12s\n" area command "peak RSS MB"
for type in J S F; do
  count=1000000; [ "$type" = F ] && count=30000
  dir="$work/$type"; mkdir -p "$dir"
  spec="$type$dir/area"
  "$bench" --build "$spec" "$count" || { echo "cannot build $spec" >&2; exit 1; }
  mid=$(( count / 2 )); [ "$type" = F ] && mid=$(( count / 2 + 1 ))
  target="S$dir/copy"; [ "$type" = S ] && target="J$dir/copy"
  # the purge halves the area, so that the pack after it has the space of
  # half the messages to reclaim
  for cmd in "count" "list" "list --json" "read $mid" "read $mid --json" "check" "lastread 1" \
             "delete $mid" "copy $target" "check --repair" "purge --max-msgs $mid --dry-run" \
             "purge --max-msgs $mid" "pack"; do
    set -- $cmd
    verb=$1; shift
    kb=$(peak "$area" "$verb" "$spec" "$@")
    printf "%-8s %-36s %12.1f%s\n" "$type" "$cmd" "$(awk -v k="${kb:-0}" 'BEGIN { print k / 1024 }')" "$(status)"
  done
  kb=$(echo "report text" | { /usr/bin/time -v "$area" post "$spec" --from Sysop --to All --subject Test \
         >/dev/null 2>"$work/time" || true; awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time"; })
  printf "%-8s %-36s %12.1f\n" "$type" "post" "$(awk -v k="${kb:-0}" 'BEGIN { print k / 1024 }')"
  if [ "$type" = S ]; then
    # a repair: one index entry in the middle (of what the purge left) made
    # to name offset 0, so that its frame is in no entry
    entries=$(( $(stat -c %s "$dir/area.sqi") / 12 ))
    printf '\0\0\0\0' | dd of="$dir/area.sqi" bs=1 seek=$(( entries / 2 * 12 )) conv=notrunc status=none
    kb=$(peak "$area" check "$spec" --repair)
    printf "%-8s %-36s %12.1f%s\n" "$type" "check --repair (one bad entry)" \
      "$(awk -v k="${kb:-0}" 'BEGIN { print k / 1024 }')" "$(status)"
  fi
  rm -rf "$dir"
done
