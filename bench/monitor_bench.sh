#!/bin/sh
# Device monitors under load, offscreen: DEVICES monitors on as many simulated WEB devices
# (both polls each), polls every INTERVAL_MS, the statistics charts visible. Prints the GUI
# thread's longest stall and the CPU share over SECONDS, resident memory per monitor and what
# an hour of samples adds; as the peer measured in the same run, Net-SNMP's snmpget reading
# the same variables, as CPU time per request, and the ratio of our CPU per poll to it.
#
#   bench/monitor_bench.sh [BUILD_DIR] [DEVICES] [SECONDS] [INTERVAL_MS]
#
# Bounded: SECONDS of polling (default 60, at most 600), 20 s to open the monitors.
set -eu

build=${1:-build}
devices=${2:-20}
seconds=${3:-60}
interval=${4:-1000}
bin="$build/bin"
. "$(dirname "$0")/lib.sh"
require_bins "$build" vantorel-devsim monitor_bench
require_tools snmpget
make_workdir

mkfifo "$work/in"
"$bin/vantorel-devsim" --port 0 --fleet "3:$devices" <"$work/in" >"$work/sim.out" 2>"$work/sim.err" &
started $!
exec 3>"$work/in" # keeps the simulator's standard input open
wait_ready "$work/sim.out" 30 || { echo "simulator did not start:" >&2; cat "$work/sim.err" >&2; exit 1; }
port=$(awk -F'\t' '/^device/ { print $3; exit }' "$work/sim.out")
echo "fleet                 3:$devices (WEB devices) on port $port"
# Traffic on every device, so the charts have something to draw.
awk -F'\t' '/^device/ { print "traffic " $2 " 250000" }' "$work/sim.out" >&3

QT_QPA_PLATFORM=offscreen "$bin/monitor_bench" --port "$port" --devices "$work/sim.out" \
    --seconds "$seconds" --interval "$interval" ${CHARTS:+--charts "$CHARTS"}
