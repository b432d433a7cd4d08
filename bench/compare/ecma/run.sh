#!/bin/sh
# run.sh VEXL OUT: the ECMAScript side-by-side lines, vexl's generated Vexlin.js against
# protobufjs static code (pbjs -t static-module) on the records of bench/compare, in one
# Node.js process. ROUNDS (default 31) sets the measured rounds. Run ../setup.sh first: it
# installs protobufjs and protobufjs-cli into ../node_modules.
set -eu
vexl=$1 out=$2
here=$(cd "$(dirname "$0")" && pwd)
modules=$here/../node_modules
if [ ! -f "$modules/protobufjs/package.json" ] || [ ! -f "$modules/protobufjs-cli/package.json" ]; then
  echo "run.sh: no protobufjs in $modules (run bench/compare/setup.sh)" >&2
  exit 1
fi
rm -rf "$out/gen"
mkdir -p "$out/gen"
"$vexl" -b "$out/gen" js "$here/../record.vexl"
node "$modules/protobufjs-cli/bin/pbjs" -t static-module -w commonjs \
  -o "$out/gen/record.pb.js" "$here/../record.proto"
NODE_PATH=$modules node "$here/compare.js" "$out/gen/Vexlin.js" "$out/gen/record.pb.js" \
  "${ROUNDS:-31}"
