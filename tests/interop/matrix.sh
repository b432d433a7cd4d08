#!/bin/sh
# matrix.sh DIR LANDED...: each target's reader (DIR/read-T) checks the records that each
# target wrote (DIR/emit-T.txt), its own included, value by value through the dumps. A
# target named in LANDED, or any target when CI is set, must have both files; outside CI
# a target that has not landed yet is reported as not covered.
set -u
dir=$1
shift
landed=" $* "
covered=""
missing=0
for t in go java c js cpp vexlin; do
  if [ -x "$dir/read-$t" ] && [ -s "$dir/emit-$t.txt" ]; then
    covered="$covered $t"
  elif [ -n "${CI:-}" ] || [ "${landed#* $t }" != "$landed" ]; then
    echo "interop: $t has no $dir/read-$t or no records in $dir/emit-$t.txt" >&2
    missing=$((missing + 1))
  else
    echo "interop: $t is not covered: its target has not landed" >&2
  fi
done
echo "interop: covered:$covered" >&2
passed=0
failed=$missing
for reader in $covered; do
  for writer in $covered; do
    log=$dir/matrix-$writer-by-$reader.log
    if "$dir/read-$reader" "$dir/emit-$writer.txt" >"$log" 2>&1; then
      echo "interop: records of $writer read by $reader: ok" >&2
      passed=$((passed + 1))
    else
      echo "interop: records of $writer read by $reader: FAILED" >&2
      sed 's/^/    /' "$log" >&2
      failed=$((failed + 1))
    fi
  done
done
# Fields named beyond Latin, written and read by every target.
if [ -n "${VEXL:-}" ]; then
  if sh "$(dirname "$0")/unicode.sh" "$VEXL" "$VEXL_SOURCE" "$dir/unicode"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
  fi
fi
echo "interop: $passed passed, $failed failed" >&2
[ "$failed" -eq 0 ] && [ -n "$covered" ]
