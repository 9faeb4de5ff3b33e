#!/bin/sh
# The cost of one new trap while the trap view holds a long log (offscreen), against the same
# view shown again from the whole log for every trap, in the same run; then the log and its
# model alone (file write included, no view).
#
#   bench/trap_view_bench.sh [BUILD_DIR] [LINES] [TRAPS]
set -eu
build=${1:-build}
lines=${2:-100000}
traps=${3:-200}
. "$(dirname "$0")/lib.sh"
require_bins "$build" trap_view_bench
QT_QPA_PLATFORM=offscreen "$build/bin/trap_view_bench" "$lines" "$traps"
