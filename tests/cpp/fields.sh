#!/bin/sh
# fields.sh HEADER: the structs of a generated Vexlin.hpp with their members, in the
# order of their definitions, one line each for same.h:
# VEXLIN_SAME(::ns::T, VEXLIN_FIELD(a) VEXLIN_FIELD(b)).
set -eu
awk '
/^namespace [^ ]+ \{$/ { ns = $2 }
/^struct [^ ]+ \{$/ && ns != "vexlin" { t = $2; fields = ""; open = 1; next }
open && /^};$/ { print "VEXLIN_SAME(::" ns "::" t "," fields ")"; open = 0; next }
# A member is a line of its own without a call, a comment or a class.
open && /^  [^ \/]/ && !/\(/ && !/^  class / {
  m = $0
  sub(/ = .*;$/, "", m)
  sub(/;$/, "", m)
  n = split(m, w, " ")
  fields = fields " VEXLIN_FIELD(" w[n] ")"
}' "$1"
