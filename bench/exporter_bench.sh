#!/bin/sh
# vantorel-exporter beside Debian's prometheus-snmp-exporter (the generic SNMP exporter, with
# the module in bench/snmp_exporter.yml covering the same variables) on the same simulated
# fleet in the same run: each scraped for every device of the fleet, one scrape after the
# other and 16 at once, over kept-alive connections as Prometheus scrapes.
#
#   bench/exporter_bench.sh [BUILD_DIR] [DEVICES=200,1000] [PASSES=5]
#
# For each fleet size (half access points, a quarter bridges, a quarter client bridges) and
# each way of scraping: the median and 95th percentile scrape time, the wall time of one
# pass over the fleet, the exporter's CPU seconds per 1000 scrapes (from /proc, its user and
# system time), and both exporters' resident memory; then the ratios, ours against theirs.
# Goals: at least 5 times the generic exporter's scrapes per CPU second, a median scrape at
# most a third of its, no more memory. Loopback only; every scrape waits at most 30 s.
set -eu

build=${1:-build}
sizes=${2:-200,1000}
passes=${3:-5}
bin="$build/bin"
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
require_bins "$build" vantorel-devsim vantorel-exporter exporter_load
require_tools prometheus-snmp-exporter
make_workdir
ticks_per_second=$(getconf CLK_TCK)

# CPU time of a process (user and system) in clock ticks.
cpu_ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"; }
# Resident memory now and at its peak, in kB.
rss_kb() { awk '$1 == "VmRSS:" { print $2 }' "/proc/$1/status"; }
peak_kb() { awk '$1 == "VmHWM:" { print $2 }' "/proc/$1/status"; }

# A TCP port nothing listens on, on 127.0.0.1.
free_tcp_port() {
    while :; do
        port=$(($(od -An -N2 -tu2 /dev/urandom) % 20000 + 30000))
        if ! grep -qi ":$(printf '%04X' "$port") " /proc/net/tcp; then
            echo "$port"
            return
        fi
    done
}

# run NAME PID PORT PATH TARGETS JOBS EXPECT: one measurement; prints a row of the table and
# leaves "median cpu_per_1000 wall_per_pass" in $work/last.
run() {
    before=$(cpu_ticks "$2")
    out=$("$bin/exporter_load" "$3" "$4" "$5" "$6" "$passes" "$7") || {
        echo "$1: some scrapes failed: $out" >&2
    }
    after=$(cpu_ticks "$2")
    echo "$out" | awk -v name="$1" -v jobs="$6" -v ticks=$((after - before)) -v hz="$ticks_per_second" \
        -v passes="$passes" -v last="$work/last" '{
        probes = $2; cpu = ticks / hz / probes * 1000; wall = $8 / passes
        printf "  %-10s %-8s %7d %7d %10.3f %9.3f %12.3f %14.3f\n", (jobs == 1 ? "one by one" : jobs " at once"),
            name, probes, $4, $10, $12, wall, cpu
        printf "%s %s %s\n", $10, cpu, wall > last
    }'
}

for devices in $(echo "$sizes" | tr ',' ' '); do
    aps=$((devices / 2))
    bridges=$((devices / 4))
    webs=$((devices - aps - bridges))
    "$bin/vantorel-devsim" --base 127.0.1.1 --port 0 --fleet "1:$aps,5:$bridges,3:$webs" \
        < /dev/null > "$work/sim.out" 2>&1 &
    sim=$!
    started $sim
    wait_ready "$work/sim.out" 30 || { cat "$work/sim.out" >&2; exit 1; }
    simport=$(awk -F'\t' '$1 == "device" { print $3; exit }' "$work/sim.out")
    awk -F'\t' '$1 == "device" { print $2 }' "$work/sim.out" > "$work/ours.targets"
    awk -F'\t' '$1 == "device" { print $2 ":" $3, "vantorel_" $4 }' "$work/sim.out" > "$work/theirs.targets"

    "$bin/vantorel-exporter" --listen 127.0.0.1:0 --port "$simport" 2> "$work/ours.log" &
    ours=$!
    started $ours
    i=0
    until ourport=$(sed -n 's|.*listening on http://127.0.0.1:\([0-9]*\).*|\1|p' "$work/ours.log") && [ -n "$ourport" ]; do
        i=$((i + 1))
        [ "$i" -gt 100 ] && { cat "$work/ours.log" >&2; exit 1; }
        sleep 0.1
    done
    theirport=$(free_tcp_port)
    prometheus-snmp-exporter --config.file="$here/snmp_exporter.yml" \
        --web.listen-address="127.0.0.1:$theirport" --log.level=warn > "$work/theirs.log" 2>&1 &
    theirs=$!
    started $theirs
    head -n 1 "$work/theirs.targets" > "$work/one.targets"
    i=0
    until "$bin/exporter_load" "$theirport" '/snmp?target={target}&module={module}' "$work/one.targets" 1 1 sysUpTime > /dev/null 2>&1; do
        i=$((i + 1))
        [ "$i" -gt 100 ] && { cat "$work/theirs.log" >&2; exit 1; }
        sleep 0.1
    done

    ourpath='/probe?target={target}'
    theirpath='/snmp?target={target}&module={module}'
    ourok='vantorel_probe_success 1'
    theirok='sysUpTime '
    # One pass each first: our exporter learns each device's type, the generic one warms up.
    "$bin/exporter_load" "$ourport" "$ourpath" "$work/ours.targets" 16 1 "$ourok" > /dev/null || true
    "$bin/exporter_load" "$theirport" "$theirpath" "$work/theirs.targets" 16 1 "$theirok" > /dev/null || true

    echo "== $devices devices ($aps access points, $bridges bridges, $webs client bridges), $passes passes"
    echo "  scraping   exporter  scrapes      ok  median_ms    p95_ms   wall_s/pass  cpu_s/1000"
    for jobs in 1 16; do
        run ours "$ours" "$ourport" "$ourpath" "$work/ours.targets" "$jobs" "$ourok"
        read -r ourmedian ourcpu ourwall < "$work/last"
        run generic "$theirs" "$theirport" "$theirpath" "$work/theirs.targets" "$jobs" "$theirok"
        read -r theirmedian theircpu theirwall < "$work/last"
        echo "$ourmedian $ourcpu $ourwall $theirmedian $theircpu $theirwall" > "$work/ratio.$jobs"
    done
    ourpeak=$(peak_kb "$ours")
    theirpeak=$(peak_kb "$theirs")
    echo "  resident memory: ours $(rss_kb "$ours") kB (peak $ourpeak kB), generic $(rss_kb "$theirs") kB (peak $theirpeak kB)"
    for jobs in 1 16; do
        read -r om oc ow tm tc tw < "$work/ratio.$jobs"
        awk -v om="$om" -v oc="$oc" -v ow="$ow" -v tm="$tm" -v tc="$tc" -v tw="$tw" \
            -v mode="$([ "$jobs" = 1 ] && echo 'one by one' || echo '16 at once')" 'BEGIN {
            printf "  ratio %-10s scrapes per CPU second ours/generic %.1f (goal >= 5), median ours/generic %.2f (goal <= 0.33), wall ours/generic %.2f\n",
                mode, (oc > 0 ? tc / oc : 0), om / tm, ow / tw }'
    done
    awk -v o="$ourpeak" -v t="$theirpeak" 'BEGIN { printf "  ratio memory (peak) ours/generic %.2f (goal <= 1)\n", o / t }'
    stop "$ours"
    stop "$theirs"
    stop "$sim"
done
