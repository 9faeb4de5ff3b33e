# Helpers shared by the bench scripts (POSIX sh). Sourced, never run:
#   . "$(dirname "$0")/lib.sh"

# Net-SNMP's daemons live in /usr/sbin, often outside an ordinary user's PATH.
PATH="$PATH:/usr/sbin:/sbin"

# Exits with status 2 unless every named program is installed.
require_tools() {
    for tool in "$@"; do
        command -v "$tool" >/dev/null 2>&1 || {
            echo "$tool is not installed" >&2
            exit 2
        }
    done
}

# require_bins BUILD_DIR NAME...: exits with status 2 unless BUILD_DIR/bin/NAME are all built.
require_bins() {
    dir=$1
    shift
    for name in "$@"; do
        [ -x "$dir/bin/$name" ] || {
            echo "build $* in $dir first (cmake --build $dir)" >&2
            exit 2
        }
    done
}

# A private work directory in $work, removed on exit together with every process handed to
# started(); an interrupt ends the script through the same path.
make_workdir() {
    work=$(mktemp -d)
    bench_pids=""
    trap bench_cleanup EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
}

bench_cleanup() {
    for p in $bench_pids; do
        kill "$p" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    rm -rf "$work"
}

# started PID: the process is ended when the script ends.
started() { bench_pids="$bench_pids $1"; }

# stop PID: ends the process now and waits for it.
stop() {
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
    rest=""
    for p in $bench_pids; do
        [ "$p" = "$1" ] || rest="$rest $p"
    done
    bench_pids=$rest
}

# A UDP port nothing listens on, on 127.0.0.1.
free_port() {
    while :; do
        port=$(($(od -An -N2 -tu2 /dev/urandom) % 20000 + 30000))
        if ! grep -qi ":$(printf '%04X' "$port") " /proc/net/udp; then
            echo "$port"
            return
        fi
    done
}

# Waits until something holds UDP port $1 on 127.0.0.1 or on any address (5 s at most).
wait_bound() {
    hex=$(printf '%04X' "$1")
    i=0
    while ! grep -qiE "(0100007F|00000000):$hex " /proc/net/udp; do
        i=$((i + 1))
        [ "$i" -gt 500 ] && {
            echo "receiver did not bind port $1" >&2
            exit 1
        }
        sleep 0.01
    done
}

# wait_ready FILE SECONDS: waits until a started simulator has written its "ready" line to
# FILE; fails after SECONDS.
wait_ready() {
    i=0
    until grep -q '^ready' "$1"; do
        i=$((i + 1))
        [ "$i" -gt $(($2 * 10)) ] && return 1
        sleep 0.1
    done
}

# wait_agent HOST:PORT PID: waits until the SNMP agent PID answers a GetRequest over v1 with
# community public (about 30 s at most: snmpd may load many MIB files first); fails sooner if
# PID has ended.
wait_agent() {
    i=0
    until snmpget -v1 -c public -m "" -M /nonexistent -t 0.2 -r 0 "$1" .1.3.6.1.2.1.1.2.0 \
        >/dev/null 2>&1; do
        kill -0 "$2" 2>/dev/null || return 1
        i=$((i + 1))
        [ "$i" -gt 100 ] && return 1
        sleep 0.1
    done
}

now_ns() { date +%s%N; }

# The median of the numbers on standard input, one a line.
median() {
    sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
