#!/bin/sh
# A configuration dialog against a simulated device that answers every request after DELAY_MS
# (the simulator's "slow"): the GUI thread's longest stall while the dialog opens (its IP page
# is read) and while its Wireless tab is read, with the requests on the dialog's worker; then,
# in the same run, the old behaviour: the same page loads through the same page models on the
# GUI thread. Offscreen.
#
#   bench/config_dialog_bench.sh [BUILD_DIR] [DELAY_MS=2500] [TYPE=5]
#
# TYPE is the device's product type (1 or 6 an access point, 5 a Bridge, 3 a WEB).
# Bounded: one device, DELAY_MS at most 10000, a minute per measurement.
set -eu

build=${1:-build}
delay=${2:-2500}
type=${3:-5}
bin="$build/bin"
. "$(dirname "$0")/lib.sh"
require_bins "$build" vantorel-devsim config_dialog_bench
[ "$delay" -ge 0 ] && [ "$delay" -le 10000 ] || { echo "DELAY_MS: 0..10000" >&2; exit 2; }
case $type in 1 | 3 | 5 | 6) ;; *) echo "TYPE: 1, 3, 5 or 6" >&2; exit 2 ;; esac
make_workdir

mkfifo "$work/in"
"$bin/vantorel-devsim" --base 127.0.1.1 --port 0 --fleet "$type:1" <"$work/in" >"$work/sim.out" 2>&1 &
started $!
exec 3>"$work/in" # keeps the simulator's standard input open
wait_ready "$work/sim.out" 20 || { cat "$work/sim.out" >&2; exit 1; }
address=$(awk -F'\t' '$1 == "device" { print $2; exit }' "$work/sim.out")
port=$(awk -F'\t' '$1 == "device" { print $3; exit }' "$work/sim.out")
echo "slow $address $delay" >&3
# The request time-out must outlast the delay.
timeout=$((delay * 2 + 1000))
[ "$timeout" -gt 30000 ] && timeout=30000
QT_QPA_PLATFORM=offscreen "$bin/config_dialog_bench" --port "$port" --address "$address" \
    --timeout "$timeout"
exec 3>&-
