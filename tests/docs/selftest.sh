#!/bin/sh
# selftest.sh BIN_DIR SOURCE_DIR WORK: run.py fails on a page whose examples have drifted
# (tests/docs/broken.md), and tells each drift.
set -u
bin=$1 src=$2 work=$3
if python3 "$src/tests/docs/run.py" "$bin" "$src" "$work" "$src/tests/docs/broken.md" \
	2>"$work.err"; then
	echo "FAIL run.py passed tests/docs/broken.md" >&2
	exit 1
fi
status=0
for want in 'broken.md:5: vexl c shop.vexl quick.vexl failed' \
	'unknown datatype "school.address" for field shop.order.ship' \
	'broken.md:14: the block is not examples/quickstart/store.vexl as shipped' \
	'broken.md:22: the last run printed' \
	'broken.md:25: the commands failed (3)'; do
	grep -qF "$want" "$work.err" || {
		echo "FAIL run.py did not tell: $want" >&2
		status=1
	}
done
[ "$status" -eq 0 ] || cat "$work.err" >&2
exit "$status"
