#!/bin/sh
# Trap intake against Net-SNMP's snmptrapd, same bursts in the same run, interleaved: a burst
# of COUNT SNMP v1 traps sent by one process as fast as it can to
#   ours     vantorel-cli traps (the listener: reader thread taking batches of datagrams +
#            delivery on the event loop), each trap line written to a file as it is delivered;
#   before   the same from the baseline build (bench/build_baseline.sh: one recvfrom per
#            datagram, a 4 MiB buffer), when it is at hand;
#   trapd    snmptrapd with its default receive buffer, each trap logged to a file;
#   trapd4M  snmptrapd with a 4 MiB receive buffer (serverRecvBuf).
# Prints traps kept and drain rate (kept traps per second, from the first datagram sent to
# the last line written) for each run, then the medians and the ratios ours/trapd.
#
#   bench/traps_bench.sh [BUILD_DIR] [COUNT] [ROUNDS] [BASELINE_DIR]
#
# BASELINE_DIR defaults to BUILD_DIR/baseline; "none" leaves it out.
set -eu

build=${1:-build}
count=${2:-50000}
rounds=${3:-3}
baseline=${4:-$build/baseline}
bin="$build/bin"
. "$(dirname "$0")/lib.sh"
require_bins "$build" vantorel-cli traps_sender
require_tools snmptrapd
[ "$count" -ge 1 ] && [ "$count" -le 100000 ] && [ "$rounds" -ge 1 ] && [ "$rounds" -le 10 ] || {
    echo "COUNT must be 1..100000 and ROUNDS 1..10" >&2
    exit 2
}

make_workdir
pid=""

stop_receiver() {
    stop "$pid"
    pid=""
}

peers="ours trapd trapd4M"
if [ "$baseline" != none ] && [ -x "$baseline/bin/vantorel-cli" ]; then
    peers="ours before trapd trapd4M"
fi

run_ours() { # $1: the bin directory of the build to run
    port=$(free_port)
    out="$work/ours.txt"
    : >"$out"
    "$1/vantorel-cli" traps --trap-port "$port" >"$out" 2>"$work/ours.err" &
    pid=$!
    started $pid
    wait_bound "$port"
    "$bin/traps_sender" "$port" "$count" "$out" 1000
    stop_receiver
}

run_trapd() { # $1: extra option or empty
    port=$(free_port)
    out="$work/trapd.txt"
    : >"$out"
    printf 'disableAuthorization yes\n' >"$work/snmptrapd.conf"
    # shellcheck disable=SC2086
    snmptrapd -f -C -c "$work/snmptrapd.conf" -n -m "" -M /dev/null $1 \
        -Lf "$out" -F '%B %w %q\n' "udp:127.0.0.1:$port" 2>"$work/trapd.err" &
    pid=$!
    started $pid
    wait_bound "$port"
    sleep 0.2 # its start-up message reaches the log before the burst
    "$bin/traps_sender" "$port" "$count" "$out" 1000
    stop_receiver
}

field() { echo "$1" | tr ' ' '\n' | sed -n "s/^$2=//p"; }

echo "burst of $count v1 traps, $rounds rounds"
: >"$work/results"
r=1
while [ "$r" -le "$rounds" ]; do
    for peer in $peers; do
        case $peer in
        ours) line=$(run_ours "$bin") ;;
        before) line=$(run_ours "$baseline/bin") ;;
        trapd) line=$(run_trapd "") ;;
        trapd4M) line=$(run_trapd "--serverRecvBuf=4194304") ;;
        esac
        printf '%-8s round %d: %s\n' "$peer" "$r" "$line"
        echo "$peer $(field "$line" kept) $(field "$line" rate)" >>"$work/results"
    done
    r=$((r + 1))
done

for peer in $peers; do
    kept=$(awk -v p="$peer" '$1 == p {print $2}' "$work/results" | median)
    rate=$(awk -v p="$peer" '$1 == p {print $3}' "$work/results" | median)
    eval "kept_$peer=$kept rate_$peer=$rate"
    printf 'median %-8s kept %s of %s, drain %s traps/s\n' "$peer" "$kept" "$count" "$rate"
done
awk -v o="$rate_ours" -v a="$rate_trapd" -v b="$rate_trapd4M" -v ko="$kept_ours" -v ka="$kept_trapd" \
    -v kb="$kept_trapd4M" 'BEGIN {
    printf "ratio drain ours/trapd %.2f, ours/trapd4M %.2f\n", (a > 0 ? o / a : 0), (b > 0 ? o / b : 0);
    printf "ratio kept  ours/trapd %.2f, ours/trapd4M %.2f\n", (ka > 0 ? ko / ka : 0), (kb > 0 ? ko / kb : 0);
}'
if [ "${rate_before:-}" ]; then
    awk -v o="$rate_ours" -v a="$rate_before" -v ko="$kept_ours" -v ka="$kept_before" 'BEGIN {
        printf "ratio ours/before drain %.2f, kept %.2f\n", (a > 0 ? o / a : 0), (ka > 0 ? ko / ka : 0);
    }'
fi
