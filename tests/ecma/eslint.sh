#!/bin/sh
# eslint.sh SOURCE_DIR NPM_DIR JS_OUT: runs ESLint, with the rules of eslint.config.js, over
# every Vexlin.js and Vexlin.mjs that ecma_generate wrote, and typescript-eslint's
# strict-type-checked rules over every Vexlin.d.ts and Vexlin.d.mts, whose types come from a
# tsconfig.json written beside the configuration. The tools come from the npm registry once
# per build tree, at the versions below.
set -eu
src=$1 npm=$2 out=$3
if [ ! -f "$npm/node_modules/eslint/package.json" ] || [ ! -f "$npm/node_modules/globals/package.json" ] ||
  [ ! -f "$npm/node_modules/typescript-eslint/package.json" ]; then
  npm install --prefix "$npm" --no-audit --no-fund --loglevel=error \
    eslint@9.39.5 @eslint/js@9.39.5 globals@17.15.0 typescript@5.9.3 typescript-eslint@8.76.0
fi
# The configuration sits beside the packages that it loads.
cp "$src/tests/ecma/eslint.config.js" "$npm/eslint.config.js"
cat >"$npm/tsconfig.json" <<JSON
{
  "compilerOptions": {"strict": true, "noEmit": true, "target": "es2020", "module": "nodenext",
    "moduleResolution": "nodenext", "types": []},
  "include": ["$out/**/Vexlin.d.ts", "$out/**/Vexlin.d.mts"]
}
JSON
cd "$out"
files=$(find . -name Vexlin.js -o -name Vexlin.mjs -o -name Vexlin.d.ts -o -name Vexlin.d.mts | sort)
if [ -z "$files" ]; then
  echo "eslint.sh: no Vexlin.js under $out" >&2
  exit 1
fi
"$npm/node_modules/.bin/eslint" --no-config-lookup -c "$npm/eslint.config.js" --max-warnings 0 $files
