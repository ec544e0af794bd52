#!/usr/bin/env bash
# Installs the build into a temporary prefix and builds the example program
# against it three ways: the CMake package with the shared library, the
# CMake package with the static library, and pkg-config. Each build runs on
# a fresh area of every format this build can open (JAM at least).
# Usage: install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "install_test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; fail "install failed"; }

libdir=$(sed -n 's/^libdir=\${prefix}\///p' "$(find "$prefix" -name vantrel.pc)")
[ -n "$libdir" ] || fail "no vantrel.pc with a libdir"
for f in include/vantrel/area.h include/vantrel/message.h include/vantrel/status.h \
         include/vantrel/message_base.h include/vantrel/net_address.h include/vantrel/area_open.h \
         include/vantrel/area_check.h include/vantrel/area_limits.h include/vantrel/export.h \
         include/vantrel/version.h "$libdir/libvantrel-msgbase.a" "$libdir/libvantrel-msgbase.so" \
         "$libdir/cmake/Vantrel/VantrelConfig.cmake" "$libdir/pkgconfig/vantrel.pc"; do
  [ -e "$prefix/$f" ] || fail "not installed: $f"
done
# Only the public headers: nothing of the layers below.
extra=$(find "$prefix/include" -type f ! -path "*/vantrel/*")
[ -z "$extra" ] || fail "headers outside include/vantrel: $extra"
soname=$(objdump -p "$prefix/$libdir/libvantrel-msgbase.so" | awk '/SONAME/ {print $2}')
[[ $soname =~ ^libvantrel-msgbase\.so\.[0-9]+$ ]] || fail "SONAME is '$soname'"

example=$source/examples/post_and_list
cmake -S "$example" -B "$work/shared" -DCMAKE_PREFIX_PATH="$prefix" >"$work/cmake.log" 2>&1 &&
  cmake --build "$work/shared" >>"$work/cmake.log" 2>&1 || { cat "$work/cmake.log"; fail "find_package build failed"; }
cmake -S "$example" -B "$work/static" -DCMAKE_PREFIX_PATH="$prefix" -DPOST_AND_LIST_STATIC=ON \
  >"$work/static.log" 2>&1 &&
  cmake --build "$work/static" >>"$work/static.log" 2>&1 || { cat "$work/static.log"; fail "static build failed"; }
export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
mkdir -p "$work/pc"
# shellcheck disable=SC2046
c++ -std=c++20 "$example/post_and_list.cc" -o "$work/pc/post_and_list" \
  $(pkg-config --cflags --libs vantrel) -Wl,-rpath,"$(pkg-config --variable=libdir vantrel)" ||
  fail "pkg-config build failed"

# The static program needs no library at run time.
# (objdump's output goes to a file: a grep -q that stops reading early would
# end objdump with SIGPIPE, which pipefail takes as no match.)
objdump -p "$work/static/post_and_list" >"$work/static.dynamic"
objdump -p "$work/shared/post_and_list" >"$work/shared.dynamic"
if grep -q 'NEEDED.*vantrel' "$work/static.dynamic"; then
  fail "the static build links the shared library"
fi
grep -q 'NEEDED *libvantrel-msgbase\.so' "$work/shared.dynamic" ||
  fail "the find_package build does not use the shared library"

ran=0
for letter in J S F; do
  for how in shared static pc; do
    spec="$letter$work/areas/$how-$letter/mail"
    [ "$letter" = F ] && spec="$letter$work/areas/$how-$letter"
    if ! out=$("$work/$how/post_and_list" "$spec" 2>&1); then
      # A letter this build has no format for is refused as such.
      if grep -q "known type letter" <<<"$out"; then continue 2; fi
      fail "$how build on $spec: $out"
    fi
    # A second run opens the existing area and adds a second message.
    out=$("$work/$how/post_and_list" "$spec" 2>&1) || fail "$how build, second run on $spec: $out"
    grep -q '^read back: 3 text lines, first: This message was saved through the Vantrel library.$' <<<"$out" ||
      fail "$how build on $spec read back: $out"
    # A *.MSG file holds no zone outside netmail: it reads as the area's default.
    from='2:250/12'
    [ "$letter" = F ] && from='[0-9]*:250/12'
    [ "$(grep -c -- "-> All: Hello from the library (from $from)\$" <<<"$out")" = 2 ] ||
      fail "$how build on $spec listed: $out"
    grep -q '^2 messages$' <<<"$out" || fail "$how build on $spec counted: $out"
    ran=$((ran + 1))
  done
  echo "format $letter: the example ran through find_package (shared, static) and pkg-config"
done
[ "$ran" -ge 3 ] || fail "the example ran on no format"
