#!/bin/sh
# CTest's runner for the Windows test programs: wine-run.sh WINE PROGRAM [ARGS...]
# The program's output goes to a file that is shown when it ends. A process it leaves
# behind (a started batch file, Wine's desktop process) inherits that output; were it
# CTest's pipe, CTest would wait for that process however long it runs.
wine="$1"
shift
log="$(mktemp "${TMPDIR:-/tmp}/vvc-wine-run-XXXXXX")" || exit 1
"$wine" "$@" </dev/null >"$log" 2>&1
rc=$?
cat "$log"
rm -f "$log"
exit "$rc"
