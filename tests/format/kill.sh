#!/usr/bin/env bash
# Kill test of vexl -f: runs that rewrite many schemas are killed with
# SIGKILL at random moments, and after each one every schema must hold
# either its old or its new text, or, for a file rewritten in place (one
# with a second hard link), the old text must be whole in its backup and
# the next run must refuse the file naming that backup.
#
#   tests/format/kill.sh VEXL [SECONDS] [FILES] [EVERY]
#
# Every EVERY-th file (default 2) has a second hard link; with 1 all of
# them are rewritten in place.
#
# In the suite it runs for a few seconds; run it by hand for longer.
set -u

vexl=${1:?usage: kill.sh VEXL [SECONDS] [FILES] [EVERY]}
seconds=${2:-5}
nfiles=${3:-40}
every=${4:-2}
work=$(mktemp -d /tmp/vexl-kill-XXXXXX)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/s" "$work/links" "$work/old" "$work/new"
# Messy schemas of some size, so that each run writes for a while.
for ((i = 0; i < nfiles; i++)); do
  {
    printf 'package p%d\n' "$i"
    for ((j = 0; j < 30; j++)); do
      printf '// S%d_%d is struct %d.\ntype S%d_%d struct{\n' "$i" "$j" "$j" "$i" "$j"
      printf '   a   int32 // the a\n  bb  []text\n    ccc   timestamp\n}\n'
    done
  } >"$work/old/f$i.vexl"
  cp "$work/old/f$i.vexl" "$work/new/f$i.vexl"
done
"$vexl" -f -b "$work/out" c "$work/new" >/dev/null 2>&1 || {
  echo "FAIL: the uninterrupted run failed"
  exit 1
}

restore() {
  rm -rf "$work/s"/.[!.]* "$work/s"/*.vexl-backup "$work/out"
  for ((i = 0; i < nfiles; i++)); do
    # cat keeps the file's identity and so its second link.
    cat "$work/old/f$i.vexl" >"$work/s/f$i.vexl"
    if ((i % every == every - 1)) && [[ ! -e "$work/links/f$i.vexl" ]]; then
      ln "$work/s/f$i.vexl" "$work/links/f$i.vexl"
    fi
  done
}

# Measure whole runs (the quickest of three), to spread the kills over
# the length of one.
span=0
for ((k = 0; k < 3; k++)); do
  restore
  t0=$(date +%s%N)
  "$vexl" -f -b "$work/out" c "$work/s" >/dev/null 2>&1
  t=$((($(date +%s%N) - t0) / 1000))  # microseconds
  ((span == 0 || t < span)) && span=$t
done
((span < 1000)) && span=1000

runs=0 kills=0 torn=0 recoverable=0 leftovers=0 refusals=0 checks=0 inplace=0
end=$(($(date +%s) + seconds))
while (($(date +%s) < end)); do
  restore
  delay=$((RANDOM * 32768 + RANDOM))
  delay=$((delay % span))
  "$vexl" -f -b "$work/out" c "$work/s" >/dev/null 2>&1 &
  pid=$!
  sleep "$(printf '0.%06d' "$delay")"
  kill -KILL "$pid" 2>/dev/null
  { wait "$pid"; } 2>/dev/null
  status=$?
  runs=$((runs + 1))
  ((status == 137)) && kills=$((kills + 1))
  backups=0
  for ((i = 0; i < nfiles; i++)); do
    f="$work/s/f$i.vexl"
    checks=$((checks + 1))
    # The second link sees the same file.
    if ((i % every == every - 1)) && ! [[ "$f" -ef "$work/links/f$i.vexl" ]]; then
      torn=$((torn + 1))
      echo "LINK CUT: f$i.vexl"
    fi
    if cmp -s "$f" "$work/old/f$i.vexl" || cmp -s "$f" "$work/new/f$i.vexl"; then
      if [[ -e "$f.vexl-backup" ]]; then
        cmp -s "$f.vexl-backup" "$work/old/f$i.vexl" || torn=$((torn + 1))
        backups=$((backups + 1))
      fi
      continue
    fi
    if [[ -e "$f.vexl-backup" ]] && cmp -s "$f.vexl-backup" "$work/old/f$i.vexl"; then
      recoverable=$((recoverable + 1))
      backups=$((backups + 1))
    else
      torn=$((torn + 1))
      echo "TORN: f$i.vexl after a kill at ${delay}us"
    fi
  done
  if ((backups > 0)); then
    inplace=$((inplace + 1))
    msg=$("$vexl" -f -b "$work/out" c "$work/s" 2>&1)
    if [[ "$msg" == *": a rewrite was cut off; the original text is in "*.vexl-backup ]] &&
      [[ $(printf '%s\n' "$msg" | wc -l) -eq 1 ]]; then
      refusals=$((refusals + 1))
    else
      torn=$((torn + 1))
      echo "NOT REFUSED: $msg"
    fi
  fi
  for t in "$work/s"/.[!.]*; do
    [[ -e "$t" ]] && leftovers=$((leftovers + 1))
  done
done

echo "runs $runs (${span}us each), killed $kills, killed inside an in-place rewrite $inplace," \
  "file checks $checks, torn $torn, torn but whole in the backup $recoverable," \
  "next run refused naming the backup $refusals of $inplace, temporary files left $leftovers"
((torn == 0 && runs > 0)) || exit 1
