#!/usr/bin/env bash
# Walk speed of vantorel-cli against Net-SNMP's snmpwalk, both walking the same 1000-row
# column of one snmpd on loopback, interleaved in the same run. Prints the time per GetNext
# request of each and the ratio ours/theirs (goal: at most 1.0), then the time of a
# three-column walk (one request per row for all three columns).
#
# usage: bench/walk_bench.sh [BUILD_DIR]   (default: build; builds nothing)
set -euo pipefail

BUILD_DIR=${1:-build}
CLI="$BUILD_DIR/bin/vantorel-cli"
ROWS=1000
ROUNDS=${ROUNDS:-9}
BASE=1.3.6.1.4.1.6923.5.20.1

. "$(dirname "$0")/lib.sh"
require_bins "$BUILD_DIR" vantorel-cli
require_tools snmpd snmpget snmpwalk
make_workdir
WORK=$work

write_config() {
    {
        echo "agentaddress udp:127.0.0.1:$1"
        echo "rocommunity public 127.0.0.1"
        echo "dontLogTCPWrappersConnects yes"
        for ((r = 1; r <= ROWS; r++)); do
            echo "override .$BASE.1.$r integer $r"
            echo "override .$BASE.2.$r octet_str \"row $r\""
            echo "override .$BASE.3.$r counter $((r * 7))"
        done
    } >"$WORK/snmpd.conf"
}

# An unprivileged loopback port: try a few free ones until snmpd answers on one.
PORT=
for attempt in 1 2 3 4 5; do
    candidate=$(free_port)
    write_config "$candidate"
    SNMP_PERSISTENT_DIR="$WORK/persist" snmpd -f -Lo -C -c "$WORK/snmpd.conf" -M /nonexistent -m "" \
        >"$WORK/snmpd.log" 2>&1 &
    AGENT_PID=$!
    started $AGENT_PID
    if wait_agent "127.0.0.1:$candidate" $AGENT_PID; then
        PORT=$candidate
        break
    fi
    stop $AGENT_PID
done
[[ -n "$PORT" ]] || { echo "snmpd did not start:" >&2; cat "$WORK/snmpd.log" >&2; exit 1; }

# Each walk is one process run; both tools pay their start-up. snmpwalk loads no MIB files.
ours() { "$CLI" walk 127.0.0.1 "$BASE.$1" --port "$PORT" --timeout 5000; }
theirs() { snmpwalk -v1 -c public -Cc -CI -On -m "" -M /nonexistent -t 5 "127.0.0.1:$PORT" ".$BASE.$1"; }

check_rows() {
    local n
    n=$(wc -l <"$WORK/out")
    [[ "$n" -eq "$ROWS" ]] || { echo "$1 returned $n rows, expected $ROWS" >&2; exit 1; }
}

# Warm-up, and a check that both see the whole column.
ours 1 >"$WORK/out"; check_rows vantorel-cli
theirs 1 >"$WORK/out"; check_rows snmpwalk

REQUESTS=$((ROWS + 1)) # the last request leaves the column
# Column 0 is empty: one request, so its walk is the tool's start-up and one round trip.
# Subtracting it gives the cost of the other 1000 requests alone.
: >"$WORK/times"
printf '%-6s %12s %12s %7s %12s %12s %7s\n' round "ours us/req" "theirs" ratio \
    "ours net" "theirs net" ratio
for ((round = 1; round <= ROUNDS; round++)); do
    t0=$(now_ns); ours 1 >"$WORK/out"; t1=$(now_ns); check_rows vantorel-cli
    t2=$(now_ns); theirs 1 >"$WORK/out"; t3=$(now_ns); check_rows snmpwalk
    t4=$(now_ns); ours 0 >/dev/null; t5=$(now_ns)
    t6=$(now_ns); theirs 0 >/dev/null; t7=$(now_ns)
    echo "$((t1 - t0)) $((t3 - t2)) $((t5 - t4)) $((t7 - t6))" >>"$WORK/times"
    awk -v r="$round" -v a="$((t1 - t0))" -v b="$((t3 - t2))" -v c="$((t5 - t4))" \
        -v d="$((t7 - t6))" -v n="$REQUESTS" 'BEGIN {
        printf "%-6s %12.1f %12.1f %7.2f %12.1f %12.1f %7.2f\n", r, a / n / 1000, b / n / 1000,
            a / b, (a - c) / (n - 1) / 1000, (b - d) / (n - 1) / 1000, (a - c) / (b - d) }'
done
# A shared machine disturbs single rounds: the medians are the steady figures.
m_ours=$(cut -d' ' -f1 "$WORK/times" | median)
m_theirs=$(cut -d' ' -f2 "$WORK/times" | median)
m_ours_start=$(cut -d' ' -f3 "$WORK/times" | median)
m_theirs_start=$(cut -d' ' -f4 "$WORK/times" | median)
m_ratio=$(awk '{ printf "%.4f\n", $1 / $2 }' "$WORK/times" | median)
m_net_ratio=$(awk '{ printf "%.4f\n", ($1 - $3) / ($2 - $4) }' "$WORK/times" | median)
awk -v n="$REQUESTS" -v a="$m_ours" -v b="$m_theirs" -v c="$m_ours_start" -v d="$m_theirs_start" \
    -v r="$m_ratio" -v q="$m_net_ratio" 'BEGIN {
    printf "median %12.1f %12.1f %7.2f %12.1f %12.1f %7.2f\n", a / n / 1000, b / n / 1000, r,
        (a - c) / (n - 1) / 1000, (b - d) / (n - 1) / 1000, q
    printf "start-up and one request: ours %.1f ms, snmpwalk %.1f ms\n", c / 1e6, d / 1e6
    printf "ratio ours/theirs (goal <= 1.0): whole walk %.2f, per request without start-up %.2f\n", r, q
}'

# Three columns, one GetNextRequest per row carrying all three.
t0=$(now_ns)
"$CLI" walk 127.0.0.1 "$BASE.1" "$BASE.2" "$BASE.3" --port "$PORT" --timeout 5000 >"$WORK/out"
t1=$(now_ns)
check_rows "vantorel-cli (3 columns)"
awk -v a="$((t1 - t0))" -v n="$REQUESTS" \
    'BEGIN { printf "three-column walk of %d rows: %.1f ms (%.1f us per request of 3 variables)\n", n - 1, a / 1e6, a / n / 1000 }'
