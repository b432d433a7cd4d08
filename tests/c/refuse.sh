#!/bin/sh
# refuse.sh VEXL SOURCE OUT: a schema whose C names clash is refused with one line on
# standard error, exit status 1, and no file written.
set -u
vexl=$1 src=$2 out=$3
rm -rf "$out"
"$vexl" -b "$out/gen" c "$src/tests/testdata/c_clash.vexl" 2>"$out.stderr"
status=$?
printf 'vexlin: C name foo_bar of field clash.s.foo_bar clashes with field clash.s.fooBar\n' \
  >"$out.want"
if [ $status -ne 1 ]; then
  echo "refuse.sh: exit status $status, want 1" >&2
  exit 1
fi
if ! cmp -s "$out.stderr" "$out.want"; then
  echo "refuse.sh: standard error differs:" >&2
  diff "$out.want" "$out.stderr" >&2
  exit 1
fi
if [ -e "$out/gen" ]; then
  echo "refuse.sh: a refused schema wrote $out/gen" >&2
  exit 1
fi
echo "1 passed, 0 failed"
