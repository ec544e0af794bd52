#!/usr/bin/env bash
# Checks that the shared library exports its public API and nothing else:
#   - every symbol it exports (nm -D --defined-only) is of namespace vantrel,
#     at the version VANTREL_3, and names a class or function that the
#     installed headers declare (their text without comments);
#   - every function and object of such a class or function that the static
#     library defines (the same objects) is exported, so no declaration of an
#     installed header lacks its VANTREL_EXPORT. (Inline functions and
#     templates are left out: a program compiles its own.)
# Usage: check-exports.sh SHARED_LIBRARY STATIC_LIBRARY HEADER_DIR
# Used by scripts/check-package on the unpacked packages and by a test of
# the build.
set -euo pipefail
so=$1
archive=$2
headers=$3
fail() { echo "check-exports: $*" >&2; exit 1; }
[ -f "$so" ] || fail "no shared library $so"
[ -f "$archive" ] || fail "no static library $archive"
ls "$headers"/*.h >/dev/null 2>&1 || fail "no headers in $headers"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The words of the installed headers, comments left out.
sed -e 's://.*$::' "$headers"/*.h | grep -oE '[A-Za-z_][A-Za-z0-9_]*' | LC_ALL=C sort -u >"$work/words"

# The first name inside namespace vantrel of a demangled symbol:
# "vantrel::Area::Open(...)" and "typeinfo for vantrel::Area" give "Area".
first_name() { sed -E 's/^(typeinfo name for |typeinfo for |vtable for )//; s/^vantrel::([A-Za-z_][A-Za-z0-9_]*).*/\1/'; }

nm -D --defined-only --with-symbol-versions "$so" | awk '$2 != "A" {print $3}' >"$work/exported.raw"
[ -s "$work/exported.raw" ] || fail "$so exports nothing"
if grep -v '@@VANTREL_3$' "$work/exported.raw" >"$work/unversioned"; then
  fail "exported without the version VANTREL_3: $(c++filt <"$work/unversioned" | head -n 5)"
fi
sed 's/@@VANTREL_3$//' "$work/exported.raw" | LC_ALL=C sort -u >"$work/exported"
c++filt <"$work/exported" >"$work/exported.names"
if grep -vE '^((typeinfo name|typeinfo|vtable) for )?vantrel::' "$work/exported.names" >"$work/foreign"; then
  fail "exported outside namespace vantrel: $(head -n 5 "$work/foreign")"
fi
first_name <"$work/exported.names" | paste -d '\t' - "$work/exported.names" >"$work/exported.firsts"
internal=$(awk -F '\t' 'NR == FNR {public[$1] = 1; next} !($1 in public) {print $2}' "$work/words" "$work/exported.firsts")
[ -z "$internal" ] || fail "exported, but not declared by an installed header: $(head -n 5 <<<"$internal")"

# What the static library defines of the public names: functions (T) and
# objects (D, B, R) with external linkage, not weak.
nm --defined-only "$archive" 2>/dev/null | awk '$2 ~ /^[TDBR]$/ {print $3}' | LC_ALL=C sort -u >"$work/defined"
c++filt <"$work/defined" | paste -d '\t' "$work/defined" - |
  awk -F '\t' '$2 ~ /^vantrel::/' >"$work/defined.vantrel"
cut -f 2 "$work/defined.vantrel" | first_name | paste -d '\t' - "$work/defined.vantrel" >"$work/defined.firsts"
missing=$(awk -F '\t' 'FILENAME == ARGV[1] {public[$1] = 1; next}
                       FILENAME == ARGV[2] {exported[$1] = 1; next}
                       ($1 in public) && !($2 in exported) {print $3}' \
  "$work/words" "$work/exported" "$work/defined.firsts")
[ -z "$missing" ] || fail "declared by an installed header but not exported (VANTREL_EXPORT missing?): $(head -n 5 <<<"$missing")"
echo "check-exports: $(grep -c . "$work/exported") symbols exported, all of the public API"
