#!/bin/sh
# CTest's runner for the Windows test programs: wine-run.sh WINE PROGRAM [ARGS...]
# The program's output goes to a file that is shown when it ends. A process it leaves
# behind (a started batch file, Wine's desktop process) inherits that output; were it
# CTest's pipe, CTest would wait for that process however long it runs.
wine="$1"
shift
# Wine hands Windows programs no Unix variable beginning with QT_; it hands on WINEQT_x
# as QT_x. Qt's messages go to standard error rather than the debugger, and the
# offscreen platform (no display) takes its fonts from a folder.
for v in $(env | sed -n 's/^\(QT_[A-Za-z0-9_]*\)=.*/\1/p'); do
  eval "export WINE$v=\"\$$v\""
done
export WINEQT_FORCE_STDERR_LOGGING=1
[ -n "${WINEQT_QPA_FONTDIR:-}" ] || export WINEQT_QPA_FONTDIR='Z:\usr\share\fonts\truetype\dejavu'

log="$(mktemp "${TMPDIR:-/tmp}/vvc-wine-run-XXXXXX")" || exit 1
"$wine" "$@" </dev/null >"$log" 2>&1
rc=$?
cat "$log"
rm -f "$log"
exit "$rc"
