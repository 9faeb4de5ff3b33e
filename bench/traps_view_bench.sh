#!/bin/sh
# The cost of one new trap while the trap view holds LINES lines (default 100 000), against
# rebuilding the whole table for each trap, in the same run (offscreen).
#   bench/traps_view_bench.sh [BUILD_DIR] [LINES] [TRAPS]
set -eu
build=${1:-build}
lines=${2:-100000}
traps=${3:-200}
[ -x "$build/bin/traps_view_bench" ] || { echo "build traps_view_bench in $build first" >&2; exit 2; }
QT_QPA_PLATFORM=offscreen "$build/bin/traps_view_bench" "$lines" "$traps" 2>/dev/null
