#!/bin/sh
# eslint.sh SOURCE_DIR NPM_DIR JS_OUT: runs ESLint, with the rules of eslint.config.js, over
# every Vexlin.js and Vexlin.mjs that ecma_generate wrote. ESLint comes from the npm registry
# once per build tree.
set -eu
src=$1 npm=$2 out=$3
if [ ! -f "$npm/node_modules/eslint/package.json" ] || [ ! -f "$npm/node_modules/globals/package.json" ]; then
  npm install --prefix "$npm" --no-audit --no-fund --loglevel=error \
    eslint@9.39.5 @eslint/js@9.39.5 globals@17.15.0
fi
# The configuration sits beside the packages that it loads.
cp "$src/tests/ecma/eslint.config.js" "$npm/eslint.config.js"
cd "$out"
files=$(find . -name Vexlin.js -o -name Vexlin.mjs | sort)
if [ -z "$files" ]; then
  echo "eslint.sh: no Vexlin.js under $out" >&2
  exit 1
fi
"$npm/node_modules/.bin/eslint" --no-config-lookup -c "$npm/eslint.config.js" --max-warnings 0 $files
