#!/bin/sh
# One configuration page onto a simulated fleet through `vantorel-cli config apply`: the
# preview (--dry-run) of N devices, the apply of the Wireless page to all of them 8 at a time,
# and, in the same run, the same writes sent one device at a time (--jobs 1). Prints the times
# and the ratio of the two applies. Then, with the station's hosts view (offscreen) polling the
# same fleet, a scheduled backup of every device (fleet_backup_bench): the GUI thread's longest
# stall and the longest gap between two polls of one row, without and during the backup.
# Loopback only.
#
#   bench/fleet_config_bench.sh [BUILD_DIR] [N=1000]
#
# Bounded: N at most 2000, each run under a time limit of 10 minutes.
set -eu

build=${1:-build}
count=${2:-1000}
bin="$build/bin"
. "$(dirname "$0")/lib.sh"
require_bins "$build" vantorel-devsim vantorel-cli fleet_backup_bench
[ "$count" -ge 2 ] && [ "$count" -le 2000 ] || { echo "N: 2..2000" >&2; exit 2; }
make_workdir

mkfifo "$work/in"
"$bin/vantorel-devsim" --base 127.0.1.1 --port 0 --fleet "1:$count" <"$work/in" >"$work/sim.out" 2>&1 &
started $!
exec 3>"$work/in" # keeps the simulator's standard input open
wait_ready "$work/sim.out" 60 || { cat "$work/sim.out" >&2; exit 1; }
port=$(awk -F'\t' '$1 == "device" { print $3; exit }' "$work/sim.out")
addresses=$(awk -F'\t' '$1 == "device" { print $2 }' "$work/sim.out" | tr '\n' ' ')
first=$(echo "$addresses" | cut -d' ' -f1)

cli() { timeout 600 "$bin/vantorel-cli" --port "$port" --timeout 2000 "$@"; }
now_ms() { date +%s%3N; }
# profile SSID FILE: the first device's pages with the SSID given.
profile() {
    awk -v ssid="$1" 'BEGIN { RS = "\r\n"; ORS = "\r\n" }
        /^\[/ { section = $0 }
        section == "[Wireless]" && /^SSID=/ { $0 = "SSID=" ssid }
        { print }' "$work/ap.cfg" >"$2"
}

cli config export "$first" "$work/ap.cfg" >/dev/null
profile bench-net "$work/a.cfg"
profile bench-back "$work/b.cfg"

# shellcheck disable=SC2086 # the addresses are words
run() {
    label=$1
    shift
    start=$(now_ms)
    status=0
    cli config apply "$@" --pages Wireless $addresses >"$work/out" 2>&1 || status=$?
    took=$(($(now_ms) - start))
    echo "$label: $took ms, exit $status, $(tail -n 1 "$work/out")"
}

run "preview, 8 at a time" "$work/a.cfg" --dry-run --jobs 8
t_preview=$took
run "apply, 8 at a time" "$work/a.cfg" --jobs 8
t_apply=$took
run "apply, one at a time" "$work/b.cfg" --jobs 1
t_serial=$took
echo "devices: $count"
echo "preview per device: $((t_preview * 1000 / count)) us"
awk -v a="$t_apply" -v s="$t_serial" 'BEGIN { printf "ratio apply 8 at a time / one at a time: %.3f\n", a / s }'

echo "scheduled backup while the hosts view polls (refresh 2000 ms, 4 devices at a time):"
# The discovery's replies come to the trap port: one of our own, from the simulator's range.
trap_port=$((port + 1))
timeout 600 "$bin/fleet_backup_bench" --port "$port" --trap-port "$trap_port" --devices "$count" \
    --seconds 10 --refresh 2000 --jobs 4 || echo "fleet_backup_bench: exit $?"
exec 3>&-
