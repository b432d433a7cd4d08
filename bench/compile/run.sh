#!/bin/sh
# run.sh [-n "2000 10000 50000"] [-t "TOOLS"] [-T SECONDS] [-M GIB] [-r ROUNDS] [-v VEXL] [-o OUT]
#
# Compile time and peak memory of vexl per target against protoc on the same
# generated schema (gen.py: N structs of 20 fields plus two references to the
# previous struct). Tools: the vexl targets c, go, java, js and protoc's
# protoc-cpp, protoc-java, protoc-go (--go_out, where protoc-gen-go is on PATH).
# Each run is one process under /usr/bin/time -v, killed after SECONDS (default
# 900) and, with -M, refused more than GIB of address space per process (on a
# shared machine: protoc needs about 17 GiB at 50000); rounds go over every N and
# tool in turn and each figure is the median.
# Prints one line per (tool, N) and then the ratios protoc s / vexl s at the
# smallest N and each tool's growth from the second-largest to the largest N.
# The raw figures stay in OUT/results.tsv (OUT defaults to build/compile).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
sizes="2000 10000 50000"
tools="c go java js protoc-cpp protoc-java protoc-go"
limit=900 memory=0 rounds=1 vexl=$root/build/dev/vexl out=$root/build/compile
while getopts n:t:T:M:r:v:o: opt; do
  case $opt in
    n) sizes=$OPTARG ;;
    t) tools=$OPTARG ;;
    T) limit=$OPTARG ;;
    M) memory=$OPTARG ;;
    r) rounds=$OPTARG ;;
    v) vexl=$OPTARG ;;
    o) out=$OPTARG ;;
    *) sed -n '2,14p' "$0" >&2; exit 2 ;;
  esac
done
case $vexl in /*) ;; *) vexl=$(pwd)/$vexl ;; esac
case $out in /*) ;; *) out=$(pwd)/$out ;; esac
[ -x "$vexl" ] || { echo "run.sh: no vexl at $vexl (cmake --workflow --preset build)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "run.sh: /usr/bin/time missing (apt-get install time)" >&2; exit 2; }
for tool in $tools; do
  case $tool in
    c | go | java | js) ;;
    protoc-cpp | protoc-java) command -v protoc >/dev/null || { echo "run.sh: no protoc (run bench/compare/setup.sh)" >&2; exit 2; } ;;
    protoc-go) command -v protoc-gen-go >/dev/null || { echo "run.sh: no protoc-gen-go (run bench/compare/setup.sh)" >&2; exit 2; } ;;
    *) echo "run.sh: unknown tool $tool" >&2; exit 2 ;;
  esac
done

mkdir -p "$out"
results=$out/results.tsv
: >"$results"
for n in $sizes; do
  [ -f "$out/schema-$n/big.proto" ] || python3 "$here/gen.py" "$n" "$out/schema-$n"
done

# one TOOL N: runs the tool once on schema N and appends "tool n seconds kib status
# output-bytes".
one() {
  tool=$1 n=$2 dir=$out/schema-$n gen=$out/gen
  rm -rf "$gen"
  mkdir -p "$gen"
  case $tool in
    protoc-cpp) set -- protoc -I"$dir" --cpp_out="$gen" big.proto ;;
    protoc-java) set -- protoc -I"$dir" --java_out="$gen" big.proto ;;
    protoc-go) set -- protoc -I"$dir" --go_out="$gen" --go_opt=paths=source_relative big.proto ;;
    *) set -- "$vexl" -b "$gen" "$tool" "$dir/big.vexl" ;;
  esac
  status=ok
  ([ "$memory" = 0 ] || ulimit -v $((memory * 1024 * 1024)) && /usr/bin/time -v -o "$out/time.txt" timeout "$limit" "$@") \
    >"$out/log.txt" 2>&1 || status=failed
  if grep -q 'Exit status: 124' "$out/time.txt"; then
    status=timeout
  elif [ $status = failed ]; then
    status=failed:$(head -c 60 "$out/log.txt" | tr -s ' \t\n' '___')
  fi
  bytes=$(du -sb "$gen" | cut -f1)
  awk -v tool="$tool" -v n="$n" -v status="$status" -v bytes="$bytes" '
    /Elapsed \(wall clock\)/ {
      k = split($NF, p, ":"); s = 0
      for (i = 1; i <= k; i++) s = s * 60 + p[i]
    }
    /Maximum resident set size/ { kib = $NF }
    END { printf "%s\t%s\t%.2f\t%d\t%s\t%d\n", tool, n, s, kib, status, bytes }' "$out/time.txt" >>"$results"
  rm -rf "$gen"
}

r=1
while [ $r -le "$rounds" ]; do
  for n in $sizes; do
    for tool in $tools; do
      one "$tool" "$n"
      tail -n 1 "$results" | awk -F'\t' -v r=$r '{ printf "round %d: %-12s N=%-6s %8.2f s %8.0f MiB %8.0f MiB out %s\n", r, $1, $2, $3, $4 / 1024, $6 / 1048576, $5 }' >&2
    done
  done
  r=$((r + 1))
done

# Medians per (tool, N), then the ratios and growth.
awk -F'\t' -v sizes="$sizes" -v tools="$tools" '
  function median(key,   k, i, j, t, a) {
    k = cnt[key]
    for (i = 1; i <= k; i++) a[i] = v[key, i]
    for (i = 2; i <= k; i++) { t = a[i]; for (j = i - 1; j >= 1 && a[j] > t; j--) a[j + 1] = a[j]; a[j + 1] = t }
    return k % 2 ? a[(k + 1) / 2] : (a[k / 2] + a[k / 2 + 1]) / 2
  }
  {
    key = $1 SUBSEP $2
    if ($5 == "ok") { v[key, ++cnt[key]] = $3; if ($4 > kib[key]) kib[key] = $4; outb[key] = $6 }
    else bad[key] = $5
  }
  END {
    ns = split(sizes, N, " "); nt = split(tools, T, " ")
    printf "%-12s %7s %10s %10s %10s\n", "tool", "N", "seconds", "peak MiB", "output MiB"
    for (i = 1; i <= ns; i++) for (j = 1; j <= nt; j++) {
      key = T[j] SUBSEP N[i]
      if (cnt[key]) { sec[key] = median(key); printf "%-12s %7s %10.2f %10.0f %10.0f\n", T[j], N[i], sec[key], kib[key] / 1024, outb[key] / 1048576 }
      else printf "%-12s %7s %10s %10s %10s %s\n", T[j], N[i], "-", "-", "-", bad[key]
    }
    peer["c"] = "protoc-cpp"; peer["java"] = "protoc-java"; peer["go"] = "protoc-go"; peer["js"] = "protoc-cpp"
    printf "\nprotoc s / vexl s at N=%s (10 or more wanted):\n", N[1]
    for (j = 1; j <= nt; j++) {
      t = T[j]; if (!(t in peer)) continue
      a = sec[t, N[1]]; b = sec[peer[t], N[1]]
      if (a > 0 && b > 0) printf "  %-5s %7.1f  (against %s)\n", t, b / a, peer[t]
      else printf "  %-5s       -  (against %s)\n", t, peer[t]
    }
    if (ns >= 2) {
      printf "\ngrowth N=%s -> N=%s, %.1fx structs (time at most %.1fx wanted):\n", N[ns - 1], N[ns], N[ns] / N[ns - 1], 1.1 * N[ns] / N[ns - 1]
      for (j = 1; j <= nt; j++) {
        a = sec[T[j], N[ns - 1]]; b = sec[T[j], N[ns]]
        if (a > 0 && b > 0) printf "  %-12s %5.2fx time\n", T[j], b / a
        else printf "  %-12s     -\n", T[j]
      }
    }
  }' "$results"
