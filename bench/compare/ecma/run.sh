#!/bin/sh
# run.sh VEXL OUT: the ECMAScript side-by-side lines, vexl's generated Vexlin.js against
# protobufjs static code (pbjs -t static-module), FlatBuffers (flatc --ts, compiled by tsc),
# Cap'n Proto (capnp-es) and msgpackr on the records of bench/compare, in one Node.js
# process. ROUNDS (default 31) sets the measured rounds. Run ../setup.sh first: it installs
# the peers into ../node_modules.
set -eu
vexl=$1 out=$2
here=$(cd "$(dirname "$0")" && pwd)
modules=$here/../node_modules
for p in protobufjs protobufjs-cli flatbuffers capnp-es msgpackr typescript; do
  if [ ! -f "$modules/$p/package.json" ]; then
    echo "run.sh: no $p in $modules (run bench/compare/setup.sh)" >&2
    exit 1
  fi
done
rm -rf "$out/gen"
mkdir -p "$out/gen"
# The generated peers import their runtimes by name.
ln -s "$modules" "$out/gen/node_modules"
"$vexl" -b "$out/gen" js "$here/../record.vexl"
node "$modules/protobufjs-cli/bin/pbjs" -t static-module -w commonjs \
  -o "$out/gen/record.pb.js" "$here/../record.proto"
flatc --ts --ts-flat-files -o "$out/gen" "$here/../record.fbs"
node "$modules/typescript/bin/tsc" --module commonjs --target es2020 --moduleResolution node \
  --skipLibCheck --outDir "$out/gen" "$out/gen/record_generated.ts"
cp "$here/../record.capnp" "$out/gen/"
(cd "$out/gen" && node "$modules/capnp-es/dist/compiler/capnpc-js.mjs" -ojs record.capnp >&2)
NODE_PATH=$modules node "$here/compare.js" "$out/gen/Vexlin.js" "$out/gen/record.pb.js" \
  "$out/gen/record_generated.js" "$out/gen/record.js" "$modules" "${ROUNDS:-31}"
