#!/bin/sh
# Firmware transfer speed, two figures:
#  1. A 4 MiB image to tftpd-hpa on loopback in blocks of 512 bytes, with our client
#     (tftp_put, the station's TIdTrivialFTP) and with curl (--tftp-blksize 512), interleaved
#     ROUNDS times; each stored file is compared with the image. Throughput in MiB/s per run,
#     the medians, and the ratio ours/curl (goal: at least 1.0).
#  2. `vantorel-cli firmware upgrade` of an IMAGE_KIB image into DEVICES simulated devices with
#     --jobs 8 and with --jobs 1 (one at a time, as the upgrade window does), interleaved:
#     wall times and their ratio.
#
#   bench/tftp_bench.sh [BUILD_DIR] [ROUNDS=5] [DEVICES=50] [IMAGE_KIB=256]
set -eu

build=${1:-build}
rounds=${2:-5}
devices=${3:-50}
image_kib=${4:-256}
bin="$build/bin"
. "$(dirname "$0")/lib.sh"
require_bins "$build" tftp_put vantorel-cli vantorel-devsim
require_tools in.tftpd curl cmp
[ "$rounds" -ge 1 ] && [ "$rounds" -le 20 ] && [ "$devices" -ge 1 ] && [ "$devices" -le 500 ] &&
    [ "$image_kib" -ge 1 ] && [ "$image_kib" -le 16384 ] || {
    echo "ROUNDS must be 1..20, DEVICES 1..500 and IMAGE_KIB 1..16384" >&2
    exit 2
}

make_workdir
size=$((4 * 1024 * 1024))
head -c "$size" /dev/urandom >"$work/image.bin"

# tftpd-hpa in the foreground on a free loopback port; run by root it writes as "nobody".
mkdir "$work/tftp"
chmod 777 "$work/tftp"
port=$(free_port)
in.tftpd -L -a "127.0.0.1:$port" -c -s "$work/tftp" >"$work/tftpd.log" 2>&1 &
started $!
wait_bound "$port"

# seconds for one upload (the command's start included); fails unless the file arrived whole
timed() {
    name=$1
    shift
    rm -f "$work/tftp/$name"
    t0=$(now_ns)
    "$@" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
    t1=$(now_ns)
    cmp -s "$work/image.bin" "$work/tftp/$name" || { echo "$name: stored file differs" >&2; exit 1; }
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f\n", (b - a) / 1e9 }'
}

echo "4 MiB to tftpd-hpa, blocks of 512 bytes (MiB/s):"
: >"$work/ours"
: >"$work/curl"
i=1
while [ "$i" -le "$rounds" ]; do
    ours=$(timed ours.bin "$bin/tftp_put" "$work/image.bin" 127.0.0.1 "$port" ours.bin 512)
    theirs=$(timed curl.bin curl -s -S -T "$work/image.bin" "tftp://127.0.0.1:$port/curl.bin" \
        --tftp-blksize 512)
    awk -v o="$ours" -v c="$theirs" -v i="$i" \
        'BEGIN { printf "  round %d  ours %.2f  curl %.2f\n", i, 4 / o, 4 / c }'
    echo "$ours" >>"$work/ours"
    echo "$theirs" >>"$work/curl"
    i=$((i + 1))
done
ours=$(median <"$work/ours")
theirs=$(median <"$work/curl")
awk -v o="$ours" -v c="$theirs" 'BEGIN {
    printf "median ours %.2f MiB/s (%.0f ms), curl %.2f MiB/s (%.0f ms)\n", 4 / o, o * 1000, 4 / c, c * 1000
    printf "ratio ours/curl (throughput): %.2f\n", c / o
}'

# The fleet: DEVICES access points with TFTP servers, short restarts.
"$bin/vantorel-devsim" --base 127.0.3.1 --port 0 --tftp-port 0 --fleet "1:$devices" \
    --reset-silence 100 </dev/null >"$work/sim.out" 2>&1 &
started $!
wait_ready "$work/sim.out" 10 || { cat "$work/sim.out" >&2; exit 1; }
agent_port=$(awk -F'\t' '$1 == "device" { print $3; exit }' "$work/sim.out")
tftp_port=$(awk -F'\t' '$1 == "tftp" { print $2 }' "$work/sim.out")
hosts=$(awk -F'\t' '$1 == "device" { printf "%s ", $2 }' "$work/sim.out")
head -c $((image_kib * 1024)) /dev/urandom >"$work/payload.bin"
"$bin/vantorel-cli" firmware pack --model 0x11 --version 9.0 "$work/payload.bin" \
    "$work/AP_BENCH.DWN" >/dev/null

upgrade() {
    t0=$(now_ns)
    # shellcheck disable=SC2086 # one argument per host
    "$bin/vantorel-cli" firmware upgrade "$work/AP_BENCH.DWN" $hosts --jobs "$1" \
        --port "$agent_port" --tftp-port "$tftp_port" >"$work/upgrade.out" 2>&1 ||
        { cat "$work/upgrade.out" >&2; exit 1; }
    t1=$(now_ns)
    [ "$(grep -c "	upgraded	" "$work/upgrade.out")" -eq "$devices" ] ||
        { echo "not every device was upgraded" >&2; exit 1; }
    sleep 0.3 # the devices restart (100 ms) before the next run
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f\n", (b - a) / 1e9 }'
}

echo "firmware upgrade of $devices devices, $image_kib KiB image (seconds):"
: >"$work/jobs8"
: >"$work/jobs1"
i=1
fleet_rounds=$(( rounds < 3 ? rounds : 3 ))
while [ "$i" -le "$fleet_rounds" ]; do
    eight=$(upgrade 8)
    one=$(upgrade 1)
    echo "  round $i  --jobs 8 $eight  --jobs 1 $one"
    echo "$eight" >>"$work/jobs8"
    echo "$one" >>"$work/jobs1"
    i=$((i + 1))
done
eight=$(median <"$work/jobs8")
one=$(median <"$work/jobs1")
awk -v e="$eight" -v o="$one" 'BEGIN {
    printf "median --jobs 8 %.2f s, --jobs 1 %.2f s\n", e, o
    printf "ratio one-at-a-time/jobs-8 (wall time): %.2f\n", o / e
}'
