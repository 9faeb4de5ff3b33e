#!/bin/sh
# The hosts view with a large simulated fleet, over loopback: F5 discovers the fleet (at the
# loopback broadcast address), every row is identified and then polled at the refresh
# interval. For each fleet size it prints the time until all rows are online, the GUI
# thread's longest stall during discovery and during polling, CPU share and resident memory
# while polling, and the time to close the view; for today's station (the poll engine) and,
# when a baseline build is at hand (bench/build_baseline.sh), beside it for the station before
# the engine (one poll thread per row), both against the same simulator. As the peer measured
# in the same run, Net-SNMP's snmpget reads one device's sysObjectID, with the station's
# identification time per device against it.
#
#   bench/hosts_bench.sh [BUILD_DIR] [DEVICES] [SECONDS] [REFRESH_MS] [BASELINE_DIR]
#
# DEVICES is one size or several separated by commas (default 1000,10000). BASELINE_DIR
# defaults to BUILD_DIR/baseline; "none" leaves the baseline out.
# Bounded: SECONDS of polling (default 30, at most 600), 30 s for discovery, per run.
set -eu

build=${1:-build}
sizes=${2:-1000,10000}
seconds=${3:-30}
refresh=${4:-1000}
baseline=${5:-$build/baseline}
bin="$build/bin"
. "$(dirname "$0")/lib.sh"
require_bins "$build" vantorel-devsim hosts_bench
require_tools snmpget
[ "$seconds" -ge 1 ] && [ "$seconds" -le 600 ] || {
    echo "SECONDS must be 1..600" >&2
    exit 2
}
designs="engine"
if [ "$baseline" != none ] && [ -x "$baseline/bin/hosts_bench" ]; then
    designs="engine threads"
else
    echo "no baseline in $baseline (bench/build_baseline.sh builds it): today's station only"
fi
make_workdir
: >"$work/table"

# One run of a station build against the running simulator; its report in $work/$2-$1.out.
run_station() { # DEVICES DESIGN BIN_DIR
    "$3/hosts_bench" --port "$port" --trap-port "$(free_port)" --devices "$1" \
        --seconds "$seconds" --refresh "$refresh" >"$work/$2-$1.out" 2>"$work/$2-$1.err" || true
    sed "s/^/[$2 $1] /" "$work/$2-$1.out"
    awk -v n="$1" -v d="$2" '
        /^all rows online after [0-9]/ { online = $5 " ms" }
        /^all rows online after NOT/ { count = $7; sub(/^\(/, "", count); online = "not: " count " in 30 s" }
        /^longest GUI stall .*discovery/ { sd = $4 }
        /^longest GUI stall .*polling/ { sp = $4 }
        /^CPU share/ { cpu = $3 }
        /^resident memory/ { rss = int($3 / 1024) }
        /^closing the view/ { closing = $4 }
        END { printf "%-8s %-8s %-22s %9s %9s %7s %7s %8s\n", n, d, online, sd, sp, cpu, rss, closing }
    ' "$work/$2-$1.out" >>"$work/table"
}

for devices in $(echo "$sizes" | tr ',' ' '); do
    [ "$devices" -ge 1 ] && [ "$devices" -le 20000 ] || {
        echo "DEVICES must be 1..20000" >&2
        exit 2
    }
    # A mixed fleet of the managed product types.
    q=$((devices / 4))
    fleet="1:$((devices - 3 * q)),3:$q,5:$q,6:$q"
    rm -f "$work/in"
    mkfifo "$work/in"
    start=$(now_ns)
    "$bin/vantorel-devsim" --port 0 --fleet "$fleet" <"$work/in" >"$work/sim.out" 2>"$work/sim.err" &
    sim=$!
    started $sim
    exec 3>"$work/in" # keeps the simulator's standard input open
    wait_ready "$work/sim.out" 60 || { echo "simulator did not start:" >&2; cat "$work/sim.err" >&2; exit 1; }
    ready_ms=$((($(now_ns) - start) / 1000000))
    port=$(awk -F'\t' '/^device/ { print $3; exit }' "$work/sim.out")
    first=$(awk -F'\t' '/^device/ { print $2; exit }' "$work/sim.out")
    echo "fleet                 $fleet ($devices devices) on port $port, ready after $ready_ms ms"

    # Peer: Net-SNMP's snmpget reading sysObjectID from 50 devices (or all, if fewer), one after
    # another.
    peer_n=$((devices < 50 ? devices : 50))
    start=$(now_ns)
    awk -F'\t' -v n=$peer_n '/^device/ && c < n { print $2; c++ }' "$work/sim.out" | while read -r addr; do
        snmpget -v1 -c public -t 2 -r 0 -On "$addr:$port" 1.3.6.1.2.1.1.2.0 >/dev/null
    done
    peer_ms=$((($(now_ns) - start) / 1000000))
    echo "peer: snmpget         $(awk -v t=$peer_ms -v n=$peer_n 'BEGIN { printf "%.2f", t / n }') ms per device (sysObjectID, sequential, $peer_n devices from $first)"

    for design in $designs; do
        case $design in
        engine) run_station "$devices" engine "$bin" ;;
        threads) run_station "$devices" threads "$baseline/bin" ;;
        esac
        online_ms=$(awk '/^all rows online after [0-9]/ { print $5 }' "$work/$design-$devices.out")
        if [ -n "$online_ms" ]; then
            echo "[$design $devices] ratio $(awk -v a=$online_ms -v n=$devices -v p=$peer_ms -v pn=$peer_n \
                'BEGIN { printf "%.3f", (a / n) / (p / pn) }') (station ms per device to online / snmpget ms per device)"
        fi
    done
    exec 3>&-
    stop $sim
done

echo
echo "refresh $refresh ms, $seconds s of polling; stalls in ms, CPU in % of one core, memory in MB, closing in ms"
printf "%-8s %-8s %-22s %9s %9s %7s %7s %8s\n" devices design "online after F5" "stall F5" "stall 1s" "CPU" "RSS" "closing"
cat "$work/table"
