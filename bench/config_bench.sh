#!/bin/sh
# Configuration pages against Net-SNMP's tools doing the same requests in the same run:
#  1. an access point's MAC access list of ENTRIES entries, stored (five entries per
#     SetRequest, then the count and the option) and loaded again by the page model, against
#     snmpset (one run per five entries, sequential) and snmpget + snmpwalk;
#  2. a backup of DEVICES simulated devices (`vantorel-cli config backup`, 8 jobs and 1 job),
#     against snmpget/snmpwalk sending each device the same requests one after another.
#
#   bench/config_bench.sh [BUILD_DIR] [ENTRIES=1000] [DEVICES=200] [ROUNDS=3]
#
# Prints the figures and the ratios ours/theirs (goal for the list: at most 1.0) and the backup
# wall time per device. Bounded: ENTRIES at most 1023, DEVICES at most 1000, ROUNDS at most 9.
set -eu

build=${1:-build}
entries=${2:-1000}
devices=${3:-200}
rounds=${4:-3}
bin="$build/bin"
. "$(dirname "$0")/lib.sh"
require_bins "$build" vantorel-devsim vantorel-cli config_bench
require_tools snmpget snmpset snmpwalk
[ "$entries" -ge 1 ] && [ "$entries" -le 1023 ] || { echo "ENTRIES: 1..1023" >&2; exit 2; }
[ "$devices" -ge 3 ] && [ "$devices" -le 1000 ] || { echo "DEVICES: 3..1000" >&2; exit 2; }
[ "$rounds" -ge 1 ] && [ "$rounds" -le 9 ] || { echo "ROUNDS: 1..9" >&2; exit 2; }
make_workdir

# Net-SNMP's tools: v1, community public, no MIB files, numeric OIDs.
nsnmp() {
    tool=$1
    shift
    "$tool" -v1 -c public -On -m "" -M /nonexistent -t 5 -r 1 "$@"
}

start_fleet() { # NAME FLEET: a simulator on 127.0.1.1..., its device lines in $work/NAME.out
    "$bin/vantorel-devsim" --base 127.0.1.1 --port 0 --fleet "$2" </dev/null >"$work/$1.out" 2>&1 &
    started $!
    wait_ready "$work/$1.out" 20 || { cat "$work/$1.out" >&2; exit 1; }
}

# ---- 1. MAC access list ------------------------------------------------------------------
start_fleet ap 1:1
ap=$(awk -F'\t' '$1 == "device" { print $2; exit }' "$work/ap.out")
port=$(awk -F'\t' '$1 == "device" { print $3; exit }' "$work/ap.out")
mac=1.3.6.1.4.1.6923.1.1.15.1

theirs_store() {
    k=1
    while [ "$k" -le "$entries" ]; do
        set --
        last=$((k + 4))
        [ "$last" -gt "$entries" ] && last=$entries
        while [ "$k" -le "$last" ]; do
            set -- "$@" "$mac.2.$k" x "$(printf '0a1100%06x' "$k")" "$mac.3.$k" i 0 \
                "$mac.4.$k" s "desk $k"
            k=$((k + 1))
        done
        nsnmp snmpset "$ap:$port" "$@" >/dev/null
    done
    nsnmp snmpset "$ap:$port" 1.3.6.1.4.1.6923.1.1.14.0 i "$entries" >/dev/null
    nsnmp snmpset "$ap:$port" 1.3.6.1.4.1.6923.1.1.12.0 i 0 >/dev/null
}

theirs_load() {
    nsnmp snmpget "$ap:$port" 1.3.6.1.4.1.6923.1.1.14.0 1.3.6.1.4.1.6923.1.1.12.0 >/dev/null
    nsnmp snmpwalk "$ap:$port" "$mac" >"$work/walk"
    n=$(wc -l <"$work/walk")
    [ "$n" -eq $((entries * 3)) ] || { echo "snmpwalk read $n cells, not $((entries * 3))" >&2; exit 1; }
}

: >"$work/mac"
echo "MAC access list of $entries entries ($rounds rounds; ms)"
printf '%-6s %10s %10s %10s %10s\n' round "ours store" theirs "ours load" theirs
r=1
while [ "$r" -le "$rounds" ]; do
    "$bin/config_bench" mac "$ap" "$port" "$entries" >"$work/ours"
    os=$(awk '$1 == "store" { print $7 }' "$work/ours")
    ol=$(awk '$1 == "load" { print $5 }' "$work/ours")
    t0=$(now_ns)
    theirs_store
    t1=$(now_ns)
    theirs_load
    t2=$(now_ns)
    ts=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f", (b - a) / 1e6 }')
    tl=$(awk -v a="$t1" -v b="$t2" 'BEGIN { printf "%.1f", (b - a) / 1e6 }')
    printf '%-6s %10s %10s %10s %10s\n' "$r" "$os" "$ts" "$ol" "$tl"
    echo "$os $ts $ol $tl" >>"$work/mac"
    r=$((r + 1))
done
requests=$(awk '$1 == "store" { print $5 }' "$work/ours")
m_os=$(cut -d' ' -f1 "$work/mac" | median)
m_ts=$(cut -d' ' -f2 "$work/mac" | median)
m_ol=$(cut -d' ' -f3 "$work/mac" | median)
m_tl=$(cut -d' ' -f4 "$work/mac" | median)
awk -v os="$m_os" -v ts="$m_ts" -v ol="$m_ol" -v tl="$m_tl" -v q="$requests" -v n="$entries" 'BEGIN {
    printf "median store: ours %.1f ms (%d SetRequests), snmpset %.1f ms; ratio ours/theirs %.3f\n", os, q, ts, os / ts
    printf "median load:  ours %.1f ms (a GetRequest and %d GetNext of 3 variables), snmpget+snmpwalk %.1f ms; ratio ours/theirs %.3f\n", ol, n, tl, ol / tl
    printf "ratio load+store ours/theirs (goal <= 1.0): %.3f\n", (os + ol) / (ts + tl)
}'

# ---- 2. Fleet backup ---------------------------------------------------------------------
aps=$((devices / 2))
bridges=$((devices / 4))
webs=$((devices - aps - bridges))
start_fleet fleet "1:$aps,5:$bridges,3:$webs"
port=$(awk -F'\t' '$1 == "device" { print $3; exit }' "$work/fleet.out")
awk -F'\t' '$1 == "device" { printf "%s\t%s\tUnknown\t\t1000\t5000\t0\n", $2, $5 }' \
    "$work/fleet.out" >"$work/fleet.hst"
addresses=$(awk -F'\t' '$1 == "device" { print $2 }' "$work/fleet.out")

backup() { # JOBS DIR
    "$bin/vantorel-cli" --port "$port" --timeout 5000 config backup --hosts "$work/fleet.hst" \
        "$work/$2" --jobs "$1" >"$work/$2.out"
    tail -n 1 "$work/$2.out" | grep -q "^$devices exported, 0 silent, 0 skipped, 0 failed" ||
        { echo "backup with $1 jobs:" >&2; tail -n 3 "$work/$2.out" >&2; exit 1; }
}

# shellcheck disable=SC2086 # one address per word
"$bin/config_bench" plan "$port" $addresses >"$work/plan"
theirs_backup() {
    while read -r kind address oids; do
        # shellcheck disable=SC2086 # one OID per word
        case $kind in
        get) nsnmp snmpget "$address:$port" $oids >/dev/null ;;
        walk) nsnmp snmpwalk "$address:$port" $oids >/dev/null ;;
        esac
    done <"$work/plan"
}

t0=$(now_ns)
backup 8 jobs8
t1=$(now_ns)
backup 1 jobs1
t2=$(now_ns)
theirs_backup
t3=$(now_ns)
awk -v a="$((t1 - t0))" -v b="$((t2 - t1))" -v c="$((t3 - t2))" -v n="$devices" \
    -v q="$(wc -l <"$work/plan")" -v s="$aps APs, $bridges Bridges, $webs WEBs" 'BEGIN {
    printf "backup of %d devices (%s); the peer runs a tool %d times\n", n, s, q
    printf "  ours, 8 jobs: %.0f ms, %.1f ms per device\n", a / 1e6, a / 1e6 / n
    printf "  ours, 1 job:  %.0f ms, %.1f ms per device\n", b / 1e6, b / 1e6 / n
    printf "  snmpget/snmpwalk, one after another: %.0f ms, %.1f ms per device\n", c / 1e6, c / 1e6 / n
    printf "ratio backup ours/theirs: 8 jobs %.3f, 1 job %.3f\n", a / c, b / c
}'
