#!/bin/sh
# refusals.sh VEXL SOURCE_DIR TMP: schemas that the reader accepts but whose names would
# clash in ECMAScript are refused with exit status 1, one line on standard error (compared
# byte for byte) and no file written; so are limit texts that are not one expression.
set -u
vexl=$1 src=$2 tmp=$3
failed=0
check() {
  fixture=$1 want=$2
  rm -rf "$tmp"
  mkdir -p "$tmp"
  "$vexl" -b "$tmp/out" js "$src/tests/testdata/$fixture" 2>"$tmp/stderr"
  status=$?
  printf '%s\n' "$want" >"$tmp/want"
  if [ "$status" -ne 1 ] || ! cmp -s "$tmp/stderr" "$tmp/want" || [ -e "$tmp/out" ]; then
    echo "$fixture: exit status $status, standard error:" >&2
    cat "$tmp/stderr" >&2
    echo "want exit status 1 and: $want" >&2
    failed=$((failed + 1))
  fi
}
check ecma_clash_ctor.vexl \
  'vexlin: structs clash.item and clash.Item both have the constructor clash.Item'
check ecma_clash_ns.vexl \
  'vexlin: fields clash.event.t and clash.event.t_ns both use the property t_ns'
check ecma_clash_keyword.vexl \
  'vexlin: fields clash.course.class and clash.course.class_ both use the property class_'
check ecma_clash_global.vexl \
  'vexlin: package location: the module variable location would replace the global location of browsers or Node.js'
# Limit texts that are not one expression are refused before any file is written, whatever
# the number of schemas.
check_limit() {
  option=$1 text=$2 want=$3
  rm -rf "$tmp"
  mkdir -p "$tmp"
  "$vexl" -b "$tmp/out" "$option" "$text" js "$src/tests/testdata/ecma_types.vexl" \
    "$src/tests/testdata/ecma_other.vexl" 2>"$tmp/stderr"
  status=$?
  printf '%s\n' "$want" >"$tmp/want"
  if [ "$status" -ne 1 ] || ! cmp -s "$tmp/stderr" "$tmp/want" || [ -e "$tmp/out" ]; then
    echo "$option '$text': exit status $status, standard error:" >&2
    cat "$tmp/stderr" >&2
    echo "want exit status 1, no output folder and: $want" >&2
    failed=$((failed + 1))
  fi
}
check_limit -l '1 // x' 'vexlin: the list limit "1 // x" is not one ECMAScript expression'
check_limit -s '1 // x' 'vexlin: the size limit "1 // x" is not one ECMAScript expression'
check_limit -s "require('child_process')" \
  "vexlin: the size limit \"require('child_process')\" is not one ECMAScript expression"
check_limit -s '1; fail()' 'vexlin: the size limit "1; fail()" is not one ECMAScript expression'
rm -rf "$tmp"
echo "refusals: $((8 - failed)) passed, $failed failed" >&2
[ "$failed" -eq 0 ]
