#!/bin/sh
# A fleet rollout of DEVICES simulated access points (an IMAGE_KIB image, waves of WAVE):
# its wall time and memory (vantorel-cli firmware rollout, the engine the window runs),
# beside the same devices done by `vantorel-cli firmware upgrade --jobs WAVE --verify
# --keep-going` (the engine's own overhead: the same transfers and verification without
# canary, waves, checks and report) and SEQUENTIAL devices one after another
# (`firmware upgrade --jobs 1 --verify`, what the Upgrade Firmware window does), scaled to
# DEVICES. Then the Roll Out Firmware window (rollout_window_bench, offscreen) on the same
# devices: the GUI thread's longest stall (goal: under 50 ms), its busiest single event, the
# wall time and the peak memory. All in the same run, against the same simulator.
#
#   bench/rollout_bench.sh [BUILD_DIR] [DEVICES=1000] [IMAGE_KIB=256] [WAVE=16] [SEQUENTIAL=16]
set -eu

build=${1:-build}
devices=${2:-1000}
image_kib=${3:-256}
wave=${4:-16}
sequential=${5:-16}
bin="$build/bin"
. "$(dirname "$0")/lib.sh"
require_bins "$build" vantorel-cli vantorel-devsim rollout_window_bench
require_tools awk
[ -x /usr/bin/time ] || { echo "/usr/bin/time is not installed" >&2; exit 2; }
[ "$devices" -ge 2 ] && [ "$devices" -le 5000 ] && [ "$image_kib" -ge 1 ] &&
    [ "$image_kib" -le 16384 ] && [ "$wave" -ge 1 ] && [ "$wave" -le 64 ] &&
    [ "$sequential" -ge 1 ] && [ "$sequential" -le "$devices" ] || {
    echo "DEVICES must be 2..5000, IMAGE_KIB 1..16384, WAVE 1..64, SEQUENTIAL 1..DEVICES" >&2
    exit 2
}

make_workdir
head -c $((image_kib * 1024)) /dev/urandom >"$work/payload.bin"
"$bin/vantorel-cli" firmware pack --model 0x11 --version 3.0.0 "$work/payload.bin" \
    "$work/image.dwn" >/dev/null

# Access points on loopback that restart for a second after taking an image.
"$bin/vantorel-devsim" --base 127.0.8.1 --port 0 --tftp-port 0 --fleet "1:$devices" \
    --reset-silence 1000 </dev/null >"$work/sim.out" 2>&1 &
started $!
wait_ready "$work/sim.out" 30 || { cat "$work/sim.out" >&2; exit 1; }
agent_port=$(awk -F'\t' '$1 == "device" { print $3; exit }' "$work/sim.out")
tftp_port=$(awk -F'\t' '$1 == "tftp" { print $2 }' "$work/sim.out")
awk -F'\t' '$1 == "device" { print $2 }' "$work/sim.out" >"$work/hosts.txt"
# The host table the rollout reads (address, name, type 1, ...).
awk -F'\t' '$1 == "device" { printf "%s\t%s\t1\t\t0\t1000\t5000\r\n", $2, $5 }' \
    "$work/sim.out" >"$work/site.hst"
ports="--port $agent_port --tftp-port $tftp_port --timeout 2000"

# run NAME COMMAND...: wall seconds and peak memory (KiB) into $work/NAME.time, output kept.
run() {
    name=$1
    shift
    /usr/bin/time -f "%e %M" -o "$work/$name.time" "$@" >"$work/$name.out" 2>"$work/$name.err" ||
        true
}

# shellcheck disable=SC2086
run rollout "$bin/vantorel-cli" $ports firmware rollout "$work/image.dwn" --hosts "$work/site.hst" \
    --canary 1 --wave "$wave" --retries 0 --report "$work/report.csv"
# shellcheck disable=SC2086,SC2046
run jobs "$bin/vantorel-cli" $ports firmware upgrade "$work/image.dwn" $(cat "$work/hosts.txt") \
    --jobs "$wave" --verify --keep-going
# shellcheck disable=SC2086,SC2046
run sequential "$bin/vantorel-cli" $ports firmware upgrade "$work/image.dwn" \
    $(head -n "$sequential" "$work/hosts.txt") --jobs 1 --verify --keep-going

QT_QPA_PLATFORM=offscreen "$bin/rollout_window_bench" --port "$agent_port" --tftp-port \
    "$tftp_port" --hosts "$work/hosts.txt" --image "$work/image.dwn" --wave "$wave" \
    >"$work/window.out" 2>"$work/window.err" || true

verified=$(grep -c ',verified,' "$work/report.csv" || true)
upgraded=$(grep -c '	upgraded	' "$work/jobs.out" || true)
read -r rollout_s rollout_kib <"$work/rollout.time"
read -r jobs_s jobs_kib <"$work/jobs.time"
read -r seq_s seq_kib <"$work/sequential.time"
awk -v d="$devices" -v w="$wave" -v k="$image_kib" -v n="$sequential" \
    -v rs="$rollout_s" -v rk="$rollout_kib" -v rv="$verified" \
    -v js="$jobs_s" -v jk="$jobs_kib" -v ju="$upgraded" -v ss="$seq_s" -v sk="$seq_kib" 'BEGIN {
    printf "devices %d, image %d KiB, wave %d\n", d, k, w
    printf "rollout            %8.1f s  %7.1f MiB  verified %d of %d\n", rs, rk / 1024, rv, d
    printf "upgrade --jobs %-3d %8.1f s  %7.1f MiB  verified %d of %d\n", w, js, jk / 1024, ju, d
    printf "one after another  %8.1f s  (%d devices in %.1f s, scaled)\n", ss * d / n, n, ss
    printf "ratio wall rollout/upgrade-jobs %.2f\n", rs / js
    printf "ratio wall one-after-another/rollout %.1f\n", (ss * d / n) / rs
    printf "ratio memory rollout/upgrade-jobs %.2f\n", rk / jk
}'
echo "window (Roll Out Firmware, offscreen):"
sed 's/^/  /' "$work/window.out"
stall=$(awk '/^longest GUI stall/ { print $4 }' "$work/window.out")
[ -n "$stall" ] && awk -v s="$stall" 'BEGIN {
    printf "window stall %s 50 ms goal\n", (s < 50 ? "under the" : "OVER the")
}'
