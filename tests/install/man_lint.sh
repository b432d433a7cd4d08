#!/bin/sh
# man_lint.sh PAGE...: mandoc finds nothing to say about the manual pages, not even on style.
out=$(mandoc -T lint -W style "$@" 2>&1)
status=$?
if [ "$status" -ne 0 ] || [ -n "$out" ]; then
	printf '%s\n' "$out"
	exit 1
fi
