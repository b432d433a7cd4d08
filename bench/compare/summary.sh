#!/bin/sh
# summary.sh FILE...: the median and spread, over the given outputs of run.sh
# (one run each), of every (language, record, operation, peer): a Markdown table
# of peer ns / vexl ns (median, lowest to highest) and the median ns of each side.
set -eu
[ $# -gt 0 ] || { echo "usage: summary.sh FILE..." >&2; exit 2; }
awk '
function field(name,   i, kv) {
  for (i = 4; i <= NF; i++) { split($i, kv, "="); if (kv[1] == name) return kv[2] }
  return ""
}
function median(list,   a, n, i, j, t) {
  n = split(list, a, " ")
  for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j-1] + 0 > a[j] + 0; j--) { t = a[j]; a[j] = a[j-1]; a[j-1] = t }
  lo = a[1]; hi = a[n]
  return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
}
/ peer=/ && / vexl_ns=/ {
  key = $1 " " $2 " " $3 " " field("peer")
  if (!(key in ratio)) { order[++keys] = key; form[key] = field("peer_decode") }
  ratio[key] = ratio[key] " " field("ratio")
  peer[key] = peer[key] " " field("peer_ns")
  vexl[key] = vexl[key] " " field("vexl_ns")
  runs[key]++
}
END {
  print "| language | record | op | peer | runs | peer ns / vexl ns | spread | peer ns | vexl ns |"
  print "|---|---|---|---|---|---|---|---|---|"
  for (k = 1; k <= keys; k++) {
    key = order[k]
    split(key, w, " ")
    r = median(ratio[key]); rlo = lo; rhi = hi
    p = median(peer[key]); v = median(vexl[key])
    name = w[4] (form[key] != "" ? " (" form[key] ")" : "")
    printf "| %s | %s | %s | %s | %d | %s%.2f%s | %.2f-%.2f | %.1f | %.1f |\n", w[1], w[2], w[3], name, runs[key], r < 1 ? "**" : "", r, r < 1 ? "**" : "", rlo, rhi, p, v
  }
}' "$@"
