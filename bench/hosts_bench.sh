#!/bin/sh
# The hosts view with a large simulated fleet, over loopback: F5 discovers the fleet (at the
# loopback broadcast address), every row is identified and then polled at the refresh
# interval. Prints the time until all rows are online, the GUI thread's longest stall, CPU
# share and resident memory while polling; and, as the peer measured in the same run, how
# long Net-SNMP's snmpget takes to read one device's sysObjectID, with the station's
# identification time per device against it.
#
#   bench/hosts_bench.sh [BUILD_DIR] [DEVICES] [SECONDS] [REFRESH_MS]
#
# Bounded: SECONDS of polling (default 60, at most 600), 30 s for discovery.
set -eu

build=${1:-build}
devices=${2:-1000}
seconds=${3:-60}
refresh=${4:-1000}
bin="$build/bin"
. "$(dirname "$0")/lib.sh"
require_bins "$build" vantorel-devsim hosts_bench
require_tools snmpget
make_workdir

# A mixed fleet of the managed product types.
q=$((devices / 4))
fleet="1:$((devices - 3 * q)),3:$q,5:$q,6:$q"
mkfifo "$work/in"
"$bin/vantorel-devsim" --port 0 --fleet "$fleet" <"$work/in" >"$work/sim.out" 2>"$work/sim.err" &
started $!
exec 3>"$work/in" # keeps the simulator's standard input open
wait_ready "$work/sim.out" 30 || { echo "simulator did not start:" >&2; cat "$work/sim.err" >&2; exit 1; }
port=$(awk -F'\t' '/^device/ { print $3; exit }' "$work/sim.out")
first=$(awk -F'\t' '/^device/ { print $2; exit }' "$work/sim.out")
echo "fleet                 $fleet ($devices devices) on port $port"

# Peer: Net-SNMP's snmpget reading sysObjectID from 50 devices (or all, if fewer), one after
# another.
peer_n=$((devices < 50 ? devices : 50))
start=$(now_ns)
awk -F'\t' -v n=$peer_n '/^device/ && c < n { print $2; c++ }' "$work/sim.out" | while read -r addr; do
    snmpget -v1 -c public -t 2 -r 0 -On "$addr:$port" 1.3.6.1.2.1.1.2.0 >/dev/null
done
end=$(now_ns)
peer_ms=$(( (end - start) / 1000000 ))
echo "peer: snmpget         $(awk -v t=$peer_ms -v n=$peer_n 'BEGIN { printf "%.2f", t / n }') ms per device (sysObjectID, sequential, $peer_n devices from $first)"

"$bin/hosts_bench" --port "$port" --trap-port "$(free_port)" --devices "$devices" \
    --seconds "$seconds" --refresh "$refresh" | tee "$work/bench.out"
status=$?
online_ms=$(awk '/^all rows online after [0-9]/ { print $5 }' "$work/bench.out")
if [ -n "$online_ms" ]; then
    echo "ratio                 $(awk -v a=$online_ms -v n=$devices -v p=$peer_ms -v pn=$peer_n \
        'BEGIN { printf "%.3f", (a / n) / (p / pn) }') (station ms per device to online / snmpget ms per device)"
fi
exit $status
