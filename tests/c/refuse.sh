#!/bin/sh
# refuse.sh VEXL SOURCE OUT: schemas and options that C cannot take are refused with one
# line on standard error, exit status 1, and no file written.
set -u
vexl=$1 src=$2 out=$3
d=$src/tests/testdata
rm -rf "$out"
mkdir -p "$out"
passed=0 failed=0

# refuse WANT ARGS...: vexl ARGS must fail with the one line WANT and write nothing.
refuse() {
  want=$1
  shift
  rm -rf "$out/gen"
  "$vexl" -b "$out/gen" "$@" 2>"$out/stderr"
  status=$?
  printf '%s\n' "$want" >"$out/want"
  if [ $status -ne 1 ]; then
    echo "refuse.sh: vexl $*: exit status $status, want 1" >&2
    failed=$((failed + 1))
  elif ! cmp -s "$out/stderr" "$out/want"; then
    echo "refuse.sh: vexl $*: standard error differs:" >&2
    diff "$out/want" "$out/stderr" >&2
    failed=$((failed + 1))
  elif [ -e "$out/gen" ]; then
    echo "refuse.sh: vexl $*: a refused run wrote $out/gen" >&2
    failed=$((failed + 1))
  else
    passed=$((passed + 1))
  fi
}

refuse 'vexlin: C name foo_bar of field clash.s.foo_bar clashes with field clash.s.fooBar' \
  c "$d/c_clash.vexl"
refuse 'vexlin: the list limit "1 // x" is not one C expression' \
  -l '1 // x' c "$d/c_plain.vexl" "$d/c_unicode.vexl"
refuse 'vexlin: the size limit "1 // x" is not one C expression' \
  -s '1 // x' c "$d/c_plain.vexl" "$d/c_unicode.vexl"
refuse 'vexlin: the size limit "1; int evil(void) { return 0; } size_t x = 2" is not one C expression' \
  -s '1; int evil(void) { return 0; } size_t x = 2' c "$d/c_plain.vexl"
# Another language's operator, and a call dressed as a cast.
refuse 'vexlin: the size limit "1 >>> 2" is not one C expression' \
  -s '1 >>> 2' c "$d/c_plain.vexl" "$d/c_unicode.vexl"
refuse 'vexlin: the size limit "(system)(0)" is not one C expression' \
  -s '(system)(0)' c "$d/c_plain.vexl"
# A value that C computes in int and overflows.
refuse 'vexlin: the size limit "4 * 1024 * 1024 * 1024" overflows the C type int' \
  -s '4 * 1024 * 1024 * 1024' c "$d/c_plain.vexl"

echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
