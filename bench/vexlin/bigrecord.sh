#!/bin/sh
# bigrecord.sh VEXLIN WORKDIR: one large record read by vexlin decode from a
# file and from a pipe, and its JSON line by vexlin encode likewise
# (seconds, median of 3 interleaved rounds), and the
# peak memory of decoding it with and without -pretty (maximum resident
# set, from /usr/bin/time). The record is a big.table of 275 rows of 250
# cells, about 16 MB.
set -eu
vexlin=$1 work=$2
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$work"
rec=$work/table.bin
if [ ! -s "$rec" ]; then
  python3 - "$work/table.json" <<'PY'
import json, sys
rows = [{"cells": [{"id": r * 1000 + c + 1, "name": "cell-%d-%d-" % (r, c) + "x" * 190,
                    "w": r + c / 7} for c in range(250)], "note": "row %d" % r}
        for r in range(275)]
open(sys.argv[1], "w").write(json.dumps({"rows": rows}) + "\n")
PY
  "$vexlin" encode big.table "$here/big.vexl" <"$work/table.json" >"$rec"
fi
echo "record: $(wc -c <"$rec") bytes"
median() { sort -n | sed -n 2p; }
secs() { /usr/bin/time -f %e sh -c "$1" 2>&1 >/dev/null | tail -1; }
: >"$work/file.t"; : >"$work/pipe.t"
for round in 1 2 3; do
  secs "'$vexlin' decode big.table '$here/big.vexl' <'$rec'" >>"$work/file.t"
  secs "cat '$rec' | '$vexlin' decode big.table '$here/big.vexl'" >>"$work/pipe.t"
done
echo "decode from a file: $(median <"$work/file.t") s, from a pipe: $(median <"$work/pipe.t") s"
json=$work/table.json
: >"$work/efile.t"; : >"$work/epipe.t"
for round in 1 2 3; do
  secs "'$vexlin' encode big.table '$here/big.vexl' <'$json'" >>"$work/efile.t"
  secs "cat '$json' | '$vexlin' encode big.table '$here/big.vexl'" >>"$work/epipe.t"
done
echo "encode of its $(wc -c <"$json")-byte JSON line from a file: $(median <"$work/efile.t") s, from a pipe: $(median <"$work/epipe.t") s"
for pretty in "" -pretty; do
  kb=$(/usr/bin/time -f %M "$vexlin" decode $pretty big.table "$here/big.vexl" <"$rec" 2>&1 >/dev/null | tail -1)
  echo "peak memory of decode $pretty: $((kb / 1024)) MB"
done
