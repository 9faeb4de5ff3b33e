#!/bin/sh
# The Upgrade Firmware window's GUI thread during a run, offscreen, against two simulated
# access points: the longest stall of a 10 ms timer on the GUI thread (goal: under 50 ms)
# and the run's wall time, in two scenarios:
#  1. lossy: both devices drop LOSS_PERCENT of their SNMP requests and one TFTP
#     acknowledgement each;
#  2. lost last ACK: the first device never acknowledges the last block, so the transfer
#     waits RECEIVE_TIMEOUT_MS (the window's 15 s) before it counts as complete.
# Peer: the same run on the GUI thread with events let run after every block, as the window
# did before its work moved to a worker (firmware_window_bench --mode inline), in the same
# run. The window verifies each device after its restart; the peer does not (it never did).
#
#   bench/firmware_window_bench.sh [BUILD_DIR] [IMAGE_KIB=256] [LOSS_PERCENT=10]
#                                  [RECEIVE_TIMEOUT_MS=15000]
set -eu

build=${1:-build}
image_kib=${2:-256}
loss=${3:-10}
receive_timeout=${4:-15000}
bin="$build/bin"
. "$(dirname "$0")/lib.sh"
require_bins "$build" firmware_window_bench vantorel-cli vantorel-devsim
[ "$image_kib" -ge 1 ] && [ "$image_kib" -le 16384 ] && [ "$loss" -ge 0 ] && [ "$loss" -le 50 ] &&
    [ "$receive_timeout" -ge 500 ] && [ "$receive_timeout" -le 60000 ] || {
    echo "IMAGE_KIB must be 1..16384, LOSS_PERCENT 0..50, RECEIVE_TIMEOUT_MS 500..60000" >&2
    exit 2
}

make_workdir
head -c $((image_kib * 1024)) /dev/urandom >"$work/payload.bin"
"$bin/vantorel-cli" firmware pack --model 0x11 --version 2.9.0 "$work/payload.bin" \
    "$work/image.dwn" >/dev/null

# Two access points that restart for a second after an upgrade; commands through a FIFO.
mkfifo "$work/sim.in"
"$bin/vantorel-devsim" --base 127.0.4.1 --port 0 --tftp-port 0 --fleet 1:2 \
    --reset-silence 1000 <"$work/sim.in" >"$work/sim.out" 2>&1 &
started $!
exec 3>"$work/sim.in"
wait_ready "$work/sim.out" 10 || { cat "$work/sim.out" >&2; exit 1; }
agent_port=$(awk -F'\t' '$1 == "device" { print $3; exit }' "$work/sim.out")
tftp_port=$(awk -F'\t' '$1 == "tftp" { print $2 }' "$work/sim.out")
a=$(awk -F'\t' '$1 == "device" { print $2 }' "$work/sim.out" | sed -n 1p)
b=$(awk -F'\t' '$1 == "device" { print $2 }' "$work/sim.out" | sed -n 2p)

sim() { echo "$*" >&3; }

faults() {
    case $1 in
    lossy)
        for h in "$a" "$b"; do
            sim lossy "$h" "$loss"
            sim tftp "$h" drop-ack
        done ;;
    lost-ack)
        sim tftp "$a" no-final-ack ;;
    esac
}

healthy() {
    for h in "$a" "$b"; do
        sim normal "$h"
        sim tftp "$h" normal
    done
    sleep 1.5 # a restart still under way ends
}

# run SCENARIO MODE: one run; appends "scenario mode stall run outcome" to $work/results
run() {
    healthy
    faults "$1"
    "$bin/firmware_window_bench" --mode "$2" --port "$agent_port" --tftp-port "$tftp_port" \
        --hosts "$a,$b" --image "$work/image.dwn" --receive-timeout "$receive_timeout" \
        >"$work/run.out" 2>"$work/run.err" || { cat "$work/run.err" >&2; exit 1; }
    stall=$(awk '/^longest GUI stall/ { print $4 }' "$work/run.out")
    wall=$(awk '/^run / { print $2 }' "$work/run.out")
    outcome=$(awk '/^outcome/ { $1 = ""; sub(/^ +/, ""); print }' "$work/run.out")
    busiest=$(awk '/^GUI thread busiest/ { print $4 }' "$work/run.out")
    printf '%-14s %-7s %10s %10s %10s  %s\n' "$1" "$2" "$stall" "$busiest" "$wall" "$outcome"
    echo "$1 $2 $stall" >>"$work/results"
}

echo "image ${image_kib} KiB, two devices, SNMP loss ${loss} %, TFTP receive time-out ${receive_timeout} ms"
printf '%-14s %-7s %10s %10s %10s  %s\n' scenario mode "stall ms" "busiest" "run ms" outcome
: >"$work/results"
for scenario in lossy lost-ack; do
    run "$scenario" window
    run "$scenario" inline
done
for scenario in lossy lost-ack; do
    awk -v s="$scenario" '$1 == s && $2 == "window" { w = $3 } $1 == s && $2 == "inline" { i = $3 }
        END { printf "ratio stall inline/window (%s): %.1f  (window %.1f ms: %s)\n", s,
              (w > 0 ? i / w : 0), w, (w < 50 ? "under 50 ms" : "NOT under 50 ms") }' "$work/results"
done
