#!/bin/sh
# typescript.sh SOURCE_DIR NPM_DIR JS_OUT: tsc --strict over programs that use every struct
# of the fixtures through the Vexlin.d.ts files that ecma_generate wrote: use.ts must
# compile, and misspelt.ts (an unknown init property) and wrong-type.ts (a property of the
# wrong type) must not. TypeScript comes from the npm registry once per build tree.
set -eu
src=$1 npm=$2 out=$3
if [ ! -f "$npm/node_modules/typescript/package.json" ]; then
  npm install --prefix "$npm" --no-audit --no-fund --loglevel=error typescript@5.9.3
fi
tsc="node $npm/node_modules/typescript/bin/tsc --strict --noEmit --module commonjs --target es2020"
for f in use.ts misspelt.ts wrong-type.ts; do
  cp "$src/tests/ecma/typescript/$f" "$out/$f"
done
cd "$out"
$tsc use.ts || { echo "use.ts does not compile" >&2; exit 1; }
status=0
for bad in misspelt.ts wrong-type.ts; do
  if $tsc "$bad" >"$bad.out" 2>&1; then
    echo "$bad compiles, but must not" >&2
    status=1
  fi
done
grep -q "'qyt' does not exist" misspelt.ts.out || { cat misspelt.ts.out >&2; status=1; }
grep -q "wrong-type.ts(5," wrong-type.ts.out && grep -q "wrong-type.ts(6," wrong-type.ts.out ||
  { cat wrong-type.ts.out >&2; status=1; }
echo "typescript: use.ts compiles; misspelt.ts and wrong-type.ts are refused"
exit $status
