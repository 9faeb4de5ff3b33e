#!/bin/sh
# Events with a large fleet, and a trap storm against Net-SNMP's snmptrapd in the same run:
#   ours   the station (events_bench: frame, hosts view and Events view, offscreen) polling
#          DEVICES simulated devices: SILENT of them go silent and come back (offline and back
#          online events against their bound), then a storm of COUNT traps from SENDERS devices
#          (events_storm) that the trap log keeps and the events collapse and rate-limit;
#   trapd  snmptrapd logging the same storm to a file: what a trap handler keeps.
#
#   bench/events_bench.sh [BUILD_DIR] [DEVICES=1000] [SILENT=100] [COUNT=50000] [SENDERS=500]
#                         [REFRESH_MS=1000]
set -eu

build=${1:-build}
devices=${2:-1000}
silent=${3:-100}
count=${4:-50000}
senders=${5:-500}
refresh=${6:-1000}
bin="$build/bin"
. "$(dirname "$0")/lib.sh"
require_bins "$build" vantorel-devsim events_bench events_storm
require_tools snmptrapd
[ "$devices" -ge 4 ] && [ "$devices" -le 10000 ] && [ "$silent" -le "$devices" ] &&
    [ "$count" -ge 1 ] && [ "$count" -le 200000 ] && [ "$senders" -ge 1 ] &&
    [ "$senders" -le 5000 ] || {
    echo "DEVICES 4..10000, SILENT up to DEVICES, COUNT 1..200000, SENDERS 1..5000" >&2
    exit 2
}

make_workdir
third=$(($(od -An -N1 -tu1 /dev/urandom) % 100 + 100))
storm_third=$((third + 1))
agent_port=$(free_port)
trap_port=$(free_port)
quarter=$((devices / 4))
fleet="1:$((devices - 3 * quarter)),5:$quarter,3:$quarter,6:$quarter"

fifo="$work/devsim.ctl"
mkfifo "$fifo"
"$bin/vantorel-devsim" --base "127.$third.0.1" --port "$agent_port" --fleet "$fleet" \
    <"$fifo" >"$work/devsim.log" 2>&1 &
sim=$!
started $sim
exec 9>"$fifo"
wait_ready "$work/devsim.log" 60 || {
    echo "the simulator did not start" >&2
    exit 1
}

echo "ours: the station with $devices devices ($fleet), $silent silent and back, then a storm"
echo "of $count traps from $senders devices"
"$bin/events_bench" --port "$agent_port" --trap-port "$trap_port" --base "127.$third.0.1" \
    --devices "$devices" --silent "$silent" --refresh "$refresh" --control "$fifo" \
    --storm-program "$bin/events_storm" --count "$count" --senders "$senders" \
    --third "$storm_third" 2>"$work/ours.err" | tee "$work/ours.txt"
echo quit >&9
exec 9>&-
stop $sim

run_trapd() { # $1: extra option or empty
    port=$(free_port)
    out="$work/trapd.txt"
    : >"$out"
    printf 'disableAuthorization yes\n' >"$work/snmptrapd.conf"
    # shellcheck disable=SC2086
    snmptrapd -f -C -c "$work/snmptrapd.conf" -n -m "" -M /dev/null $1 -Lf "$out" \
        -F '%B %w %q\n' "udp:127.0.0.1:$port" 2>"$work/trapd.err" &
    pid=$!
    started $pid
    wait_bound "$port"
    sleep 0.2 # its start-up message reaches the log before the storm
    "$bin/events_storm" "$port" "$count" "$senders" "$storm_third" "$out" 3000
    stop $pid
}
trapd=$(run_trapd "")
echo "trapd: storm         $trapd"
# The receive buffer our trap port asks for (the system may grant snmptrapd less).
trapd64=$(run_trapd "--serverRecvBuf=67108864")
echo "trapd64M: storm      $trapd64"

field() { echo "$1" | tr ' ' '\n' | sed -n "s/^$2=//p"; }
ours=$(sed -n 's/^storm *//p' "$work/ours.txt")
for peer in trapd trapd64; do
    eval "line=\$$peer"
    awk -v name="$peer" -v ok="$(field "$ours" kept)" -v orate="$(field "$ours" rate)" \
        -v tk="$(field "$line" kept)" -v trate="$(field "$line" rate)" -v n="$count" 'BEGIN {
        printf "kept          ours %d, %s %d of %d: ratio ours/%s %.2f\n", ok, name, tk, n, name, (tk > 0 ? ok / tk : 0);
        printf "drain rate    ours %d, %s %d traps/s: ratio ours/%s %.2f\n", orate, name, trate, name, (trate > 0 ? orate / trate : 0);
    }'
done
