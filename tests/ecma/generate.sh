#!/bin/sh
# generate.sh VEXL SOURCE_DIR OUT: writes the Vexlin.js of every fixture under OUT and runs
# node --check on each. A test fixture that vexl refuses must be refused with one line.
set -eu
vexl=$1 src=$2 out=$3
td=$src/tests/testdata
rm -rf "$out"
mkdir -p "$out/testdata"
run() {
  dir=$1
  shift
  "$vexl" -b "$out/$dir" "$@"
}
run wire js "$src/tests/vectors/wire.vexl"
run types js "$td/ecma_types.vexl" "$td/ecma_other.vexl"
run prefixed -p shop/orders js "$td/ecma_types.vexl" "$td/ecma_other.vexl"
run reserved js "$td/ecma_reserved.vexl"
run plain js "$td/ecma_plain.vexl"
run tree js "$td/ecma_tree.vexl"
run wide js "$src/tests/ecma/wide.vexl"
run examples js "$src/examples"
run hide js "$td/ecma_hide_town.vexl" "$td/ecma_hide_spot.vexl"
for f in "$td"/*.vexl; do
  name=$(basename "$f" .vexl)
  err=$out/testdata/$name.err
  if "$vexl" -b "$out/testdata/$name" js "$f" 2>"$err"; then
    :
  else
    status=$?
    lines=$(wc -l <"$err")
    if [ "$status" -ne 1 ] || [ "$lines" -ne 1 ]; then
      echo "$f: vexl exited with $status and $lines lines:" >&2
      cat "$err" >&2
      exit 1
    fi
  fi
done
count=0
for js in $(find "$out" -name Vexlin.js | sort); do
  node --check "$js"
  count=$((count + 1))
done
if [ "$count" -lt 6 ]; then
  echo "only $count files were generated" >&2
  exit 1
fi
# Each file also loads, in one Node.js run: its modules are built and exported.
node -e '
for (const f of process.argv.slice(1)) {
  const m = require(f);
  if (Object.keys(m).length === 0) throw new Error(f + " exports no module");
}' $(find "$out" -name Vexlin.js | sort)
echo "node --check passed on $count files; all of them load"
