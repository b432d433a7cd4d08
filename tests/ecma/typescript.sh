#!/bin/sh
# typescript.sh SOURCE_DIR NPM_DIR JS_OUT: tsc --strict over programs that use every struct
# of the fixtures through the Vexlin.d.ts files that ecma_generate wrote: use.ts must
# compile, and misspelt.ts (an unknown init property), wrong-type.ts (a property of the
# wrong type) and empty-init.ts (anything but an empty object as the init of a struct
# without fields) must not. Each program runs twice: as it stands, a CommonJS program on
# Vexlin.js and Vexlin.d.ts, and as an ES module (.mts) that imports Vexlin.mjs, which
# TypeScript declares through Vexlin.d.mts. TypeScript comes from the npm registry once per
# build tree.
set -eu
src=$1 npm=$2 out=$3
if [ ! -f "$npm/node_modules/typescript/package.json" ]; then
  npm install --prefix "$npm" --no-audit --no-fund --loglevel=error typescript@5.9.3
fi
tsc="node $npm/node_modules/typescript/bin/tsc --strict --noEmit --target es2020"
cjs="$tsc --module commonjs"
esm="$tsc --module nodenext --moduleResolution nodenext"
for f in use misspelt wrong-type empty-init; do
  cp "$src/tests/ecma/typescript/$f.ts" "$out/$f.ts"
  sed "s#/Vexlin\.js';#/Vexlin.mjs';#" "$src/tests/ecma/typescript/$f.ts" >"$out/$f.mts"
done
cd "$out"
if grep -q "Vexlin\.js'" use.mts; then
  echo "use.mts still imports Vexlin.js" >&2
  exit 1
fi
status=0
for ext in ts mts; do
  if [ $ext = ts ]; then run=$cjs; else run=$esm; fi
  $run use.$ext || { echo "use.$ext does not compile" >&2; exit 1; }
  for bad in misspelt wrong-type empty-init; do
    if $run "$bad.$ext" >"$bad.$ext.out" 2>&1; then
      echo "$bad.$ext compiles, but must not" >&2
      status=1
    fi
  done
  grep -q "'qyt' does not exist" misspelt.$ext.out || { cat misspelt.$ext.out >&2; status=1; }
  grep -q "wrong-type.$ext(5," wrong-type.$ext.out && grep -q "wrong-type.$ext(6," wrong-type.$ext.out ||
    { cat wrong-type.$ext.out >&2; status=1; }
  for line in 5 6 7; do
    grep -q "empty-init.$ext($line," empty-init.$ext.out || { cat empty-init.$ext.out >&2; status=1; }
  done
  if grep -q "empty-init.$ext(4," empty-init.$ext.out; then cat empty-init.$ext.out >&2; status=1; fi
done
echo "typescript: use.ts and use.mts compile; misspelt, wrong-type and empty-init are refused in both forms"
exit $status
