#!/bin/sh
# run.sh VEXL SOURCE OUT EMIT [build]: generates the C code of the test fixtures with
# vexl, compiles every Vexlin.c with gcc and clang as strict C99 and every Vexlin.h as
# C++17, then runs the test programs under AddressSanitizer (with its leak check) and
# UndefinedBehaviorSanitizer: the shared vectors both ways (writing the records of the C
# encoder to EMIT, unless it is -), the behaviour cases, and the renamed names.
# With "build" it only builds the vector program, for read-c.
set -eu
vexl=$1 src=$2 out=$3 emit=$4 mode=${5:-all}
t=$src/tests/c

for tool in gcc clang g++ clang++ clang-tidy; do
  command -v $tool >/dev/null 2>&1 || { echo "run.sh: $tool is missing" >&2; exit 1; }
done

strict="-std=c99 -Wall -Wextra -Wpedantic -Werror"
strictxx="-std=c++17 -Wall -Wextra -Wpedantic -Werror"
san="-g -O1 -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
hooks="-Dmalloc=vt_malloc -Dcalloc=vt_calloc -Drealloc=vt_realloc"
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1

rm -rf "$out"
mkdir -p "$out/gcc" "$out/clang"
"$vexl" -b "$out/wire" c "$src/tests/vectors/wire.vexl"

if [ "$mode" = build ]; then
  clang $strict $san $hooks -c "$out/wire/Vexlin.c" -o "$out/clang/wire.o"
  clang $strict $san -I"$out/wire" -I"$t" "$t/vectors.c" "$t/alloc.c" "$out/clang/wire.o" \
    -o "$out/clang/vectors"
  exit 0
fi

"$vexl" -p shop/orders -b "$out/names" c "$src/tests/testdata/c_names.vexl" \
  "$src/tests/testdata/c_other.vexl"
"$vexl" -b "$out/plain" c "$src/tests/testdata/c_plain.vexl"
"$vexl" -b "$out/unicode" c "$src/tests/testdata/c_unicode.vexl"
"$vexl" -b "$out/nested" c "$src/tests/testdata/c_nested.vexl"
if grep -q -e timespec -e _POSIX_C_SOURCE "$out/plain/Vexlin.h" "$out/plain/Vexlin.c"; then
  echo "run.sh: code without timestamps asks for POSIX" >&2
  exit 1
fi

# The stricter warnings and gcc's static analyzer, over every generated file in one run
# each. Left out: casts that drop const, because release frees the const char* of a text
# on purpose; gcc 12's null dereference report, because it loses the bound of a loop over
# a block that malloc(0) may leave null; its uninitialised-value report, because it loses
# what memcpy wrote into a local of a vector type or of the byte-swapped lists; its leak
# report, because it takes a block that the decoder stored into the record or into an arena
# for lost once a later write goes through another pointer parameter (the memory budget,
# the arena), where AddressSanitizer's leak check, run over every decode of the test
# programs and fuzzers, failed allocations included, finds none; and clang's purely stylistic or layout warnings
# (declarations after statements, padding), and float equality, because an encoder omits
# a float that equals zero by design.
gen="$out/wire/Vexlin.c $out/names/Vexlin.c $out/plain/Vexlin.c $out/unicode/Vexlin.c $out/nested/Vexlin.c $src/examples/gen/c/Vexlin.c"
extra="-Wconversion -Wshadow -Wstrict-prototypes -Wmissing-prototypes"
mkdir -p "$out/strict"
(cd "$out/strict" &&
  gcc $strict $extra -fanalyzer -Wno-analyzer-null-dereference \
    -Wno-analyzer-use-of-uninitialized-value -Wno-analyzer-malloc-leak -c $gen &&
  clang $strict -Weverything -Wno-declaration-after-statement -Wno-padded -Wno-float-equal \
    -Wno-cast-qual -c $gen)

# clang-tidy's bugprone and cert checks over the same files and their headers, also the
# big-endian code paths. Left out: bugprone-easily-swappable-parameters, because the
# adjacent size_t parameters (a length and a nesting level) and the byte-swap copies'
# pointers are the shape of the API and of memcpy, not a mistake a name could prevent.
# _POSIX_C_SOURCE is allowed as a reserved name: POSIX asks programs to define it.
posix=_POSIX_C_SOURCE
tidy="{Checks: '-*,bugprone-*,cert-*,-bugprone-easily-swappable-parameters', WarningsAsErrors: '*',
  CheckOptions: [{key: bugprone-reserved-identifier.AllowedIdentifiers, value: $posix},
    {key: cert-dcl37-c.AllowedIdentifiers, value: $posix}, {key: cert-dcl51-cpp.AllowedIdentifiers, value: $posix}]}"
for f in $gen; do
  clang-tidy --quiet --config="$tidy" --header-filter='Vexlin\.h$' "$f" -- -std=c99 -I"$(dirname "$f")"
done
clang-tidy --quiet --config="$tidy" --header-filter='Vexlin\.h$' "$out/wire/Vexlin.c" -- -std=c99 \
  -D__BIG_ENDIAN__ -I"$out/wire"

for cc in gcc clang; do
  case $cc in gcc) cxx=g++ ;; *) cxx=clang++ ;; esac
  echo "== $cc"
  # The wire code is compiled once, strict and with the sanitizers and allocation hooks.
  $cc $strict $san $hooks -c "$out/wire/Vexlin.c" -o "$out/$cc/wire.o"
  $cxx $strictxx -fsyntax-only -x c++ "$out/wire/Vexlin.h"
  # The big-endian code paths are compiled too, though this host cannot run them.
  $cc $strict -fsyntax-only -D__BIG_ENDIAN__ "$out/wire/Vexlin.c"
  $cc $strict $san -I"$out/wire" -I"$t" "$t/vectors.c" "$t/alloc.c" "$out/$cc/wire.o" \
    -o "$out/$cc/vectors"
  $cc $strict $san -I"$out/wire" -I"$t" "$t/behaviour.c" "$t/alloc.c" "$out/$cc/wire.o" \
    -o "$out/$cc/behaviour"
  $cc $strict $san -I"$out/names" "$out/names/Vexlin.c" "$t/names.c" -o "$out/$cc/names"
  $cxx $strictxx -fsyntax-only -I"$out/names" -x c++ "$t/names.c"
  $cc $strict $san $hooks -c "$out/nested/Vexlin.c" -o "$out/$cc/nested.o"
  $cc $strict $san -I"$out/nested" -I"$t" "$t/nested.c" "$t/alloc.c" "$out/$cc/nested.o" -o "$out/$cc/nested"
  $cc $strict $san -I"$out/unicode" "$out/unicode/Vexlin.c" "$t/unicode.c" -o "$out/$cc/unicode"
  $cxx $strictxx -fsyntax-only -I"$out/unicode" -x c++ "$t/unicode.c"
  $cc $strict -c "$out/plain/Vexlin.c" -o "$out/$cc/plain.o"
  $cc $strict -fsyntax-only -D__BIG_ENDIAN__ "$out/plain/Vexlin.c"
  $cxx $strictxx -fsyntax-only -x c++ "$out/plain/Vexlin.h"
  $cc $strict -c "$src/examples/gen/c/Vexlin.c" -o "$out/$cc/examples.o"
  $cxx $strictxx -fsyntax-only -x c++ "$src/examples/gen/c/Vexlin.h"
  if [ $cc = clang ] && [ "$emit" != - ]; then
    "$out/$cc/vectors" -emit "$emit" "$src"/tests/vectors/*.txt
  else
    "$out/$cc/vectors" "$src"/tests/vectors/*.txt
  fi
  "$out/$cc/behaviour"
  if [ $cc = clang ]; then
    # The portable byte order code, as a compiler without the GNU builtins takes it (glibc's
    # headers take clang without __GNUC__, gcc's do not).
    $cc $strict $san $hooks -U__GNUC__ -c "$out/wire/Vexlin.c" -o "$out/$cc/portable.o"
    $cc $strict $san -I"$out/wire" -I"$t" "$t/vectors.c" "$t/alloc.c" "$out/$cc/portable.o" \
      -o "$out/$cc/portable"
    "$out/$cc/portable" "$src"/tests/vectors/*.txt
    $cc $strict $san -I"$out/wire" -I"$t" "$t/behaviour.c" "$t/alloc.c" "$out/$cc/portable.o" \
      -o "$out/$cc/portable-behaviour"
    "$out/$cc/portable-behaviour"
  fi
  "$out/$cc/names"
  "$out/$cc/unicode"
  "$out/$cc/nested"
done
