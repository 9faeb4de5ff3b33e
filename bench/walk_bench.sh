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

[[ -x "$CLI" ]] || { echo "no $CLI; build the vantorel-cli target first" >&2; exit 2; }
for tool in snmpd snmpwalk; do
    command -v "$tool" >/dev/null || PATH="$PATH:/usr/sbin"
    command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 2; }
done

WORK=$(mktemp -d)
AGENT_PID=
cleanup() {
    [[ -n "$AGENT_PID" ]] && kill "$AGENT_PID" 2>/dev/null && wait "$AGENT_PID" 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT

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

# An unprivileged loopback port: try a few random ones until snmpd answers on one.
PORT=
for attempt in 1 2 3 4 5; do
    candidate=$((20000 + RANDOM % 40000))
    write_config "$candidate"
    SNMP_PERSISTENT_DIR="$WORK/persist" snmpd -f -Lo -C -c "$WORK/snmpd.conf" -M /nonexistent -m "" \
        >"$WORK/snmpd.log" 2>&1 &
    AGENT_PID=$!
    for _ in $(seq 50); do
        if snmpget -v1 -c public -m "" -M /nonexistent -t 0.2 -r 0 "127.0.0.1:$candidate" \
            .1.3.6.1.2.1.1.2.0 >/dev/null 2>&1; then
            PORT=$candidate
            break
        fi
        kill -0 "$AGENT_PID" 2>/dev/null || break
    done
    [[ -n "$PORT" ]] && break
    kill "$AGENT_PID" 2>/dev/null || true
    wait "$AGENT_PID" 2>/dev/null || true
    AGENT_PID=
done
[[ -n "$PORT" ]] || { echo "snmpd did not start:" >&2; cat "$WORK/snmpd.log" >&2; exit 1; }

now_ns() { date +%s%N; }

# Each walk is one process run; both tools pay their start-up. snmpwalk loads no MIB files.
ours() { "$CLI" walk 127.0.0.1 "$BASE.1" --port "$PORT" --timeout 5000; }
theirs() { snmpwalk -v1 -c public -Cc -On -m "" -M /nonexistent -t 5 "127.0.0.1:$PORT" ".$BASE.1"; }

check_rows() {
    local n
    n=$(wc -l <"$WORK/out")
    [[ "$n" -eq "$ROWS" ]] || { echo "$1 returned $n rows, expected $ROWS" >&2; exit 1; }
}

# Warm-up, and a check that both see the whole column.
ours >"$WORK/out"; check_rows vantorel-cli
theirs >"$WORK/out"; check_rows snmpwalk

REQUESTS=$((ROWS + 1)) # the last request leaves the column
: >"$WORK/times"
printf '%-6s %15s %15s %8s\n' round "ours us/req" "snmpwalk us/req" ratio
for ((round = 1; round <= ROUNDS; round++)); do
    t0=$(now_ns); ours >"$WORK/out"; t1=$(now_ns); check_rows vantorel-cli
    t2=$(now_ns); theirs >"$WORK/out"; t3=$(now_ns); check_rows snmpwalk
    echo "$((t1 - t0)) $((t3 - t2))" >>"$WORK/times"
    awk -v r="$round" -v a="$((t1 - t0))" -v b="$((t3 - t2))" -v n="$REQUESTS" \
        'BEGIN { printf "%-6s %15.1f %15.1f %8.2f\n", r, a / n / 1000, b / n / 1000, a / b }'
done
# A shared machine disturbs single rounds; the median ratio and the best rounds are the
# steadier figures, the sums are shown as well.
best_ours=$(cut -d' ' -f1 "$WORK/times" | sort -n | head -1)
best_theirs=$(cut -d' ' -f2 "$WORK/times" | sort -n | head -1)
median_ratio=$(awk '{ printf "%.4f\n", $1 / $2 }' "$WORK/times" | sort -n |
    awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
awk -v n="$REQUESTS" -v ba="$best_ours" -v bb="$best_theirs" -v m="$median_ratio" '
    { sa += $1; sb += $2 }
    END {
        printf "sum    %15.1f %15.1f %8.2f\n", sa / NR / n / 1000, sb / NR / n / 1000, sa / sb
        printf "best   %15.1f %15.1f %8.2f\n", ba / n / 1000, bb / n / 1000, ba / bb
        printf "median ratio ours/theirs: %.2f (goal <= 1.0)\n", m
    }' "$WORK/times"

# Three columns, one GetNextRequest per row carrying all three.
t0=$(now_ns)
"$CLI" walk 127.0.0.1 "$BASE.1" "$BASE.2" "$BASE.3" --port "$PORT" --timeout 5000 >"$WORK/out"
t1=$(now_ns)
check_rows "vantorel-cli (3 columns)"
awk -v a="$((t1 - t0))" -v n="$REQUESTS" \
    'BEGIN { printf "three-column walk of %d rows: %.1f ms (%.1f us per request of 3 variables)\n", n - 1, a / 1e6, a / n / 1000 }'
