#!/bin/sh
# run.sh [VEXL [OUT]]: runs every language folder here that has a run.sh (or only
# those named in LANGS, as LANGS="c go") and prints their result lines, one per
# (language, record, operation, peer); everything else a language prints goes to
# standard error. VEXL defaults to build/dev/vexl, OUT (scratch space, one folder
# per language) to build/compare. Run setup.sh once first.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
vexl=${1:-$root/build/dev/vexl}
out=${2:-$root/build/compare}
case $vexl in /*) ;; *) vexl=$(pwd)/$vexl ;; esac
case $out in /*) ;; *) out=$(pwd)/$out ;; esac
[ -x "$vexl" ] || { echo "run.sh: no vexl at $vexl (build it: cmake --workflow --preset build)" >&2; exit 2; }
langs=${LANGS:-$(cd "$here" && for f in */run.sh; do [ -f "$f" ] && dirname "$f"; done)}
failed=$(mktemp)
trap 'rm -f "$failed"' EXIT
for lang in $langs; do
  [ -f "$here/$lang/run.sh" ] || { echo "run.sh: no $lang/run.sh" >&2; echo "$lang" >>"$failed"; continue; }
  mkdir -p "$out/$lang"
  # A failing language is reported and the others still run.
  { sh "$here/$lang/run.sh" "$vexl" "$out/$lang" || { echo "run.sh: $lang failed" >&2; echo "$lang" >>"$failed"; }; } |
    while IFS= read -r line; do
      case $line in
        *" vexl_ns="*" ratio="*) printf '%s\n' "$line" ;;
        *) printf '%s\n' "$line" >&2 ;;
      esac
    done
done
[ ! -s "$failed" ]
