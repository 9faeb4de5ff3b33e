#!/bin/sh
# Requests per second served by one device-simulator process, against Net-SNMP's snmpd serving
# comparable variables (the system group) in the same run, under the same load generator:
# per client one GetRequest of four variables, then a ten-step GetNext walk, over loopback.
#
#   bench/devsim_bench.sh [BUILD_DIR] [SECONDS] [CLIENTS]
#
# Prints both rates and the ratio ours/snmpd. Bounded: SECONDS (default 5, at most 60) per peer.
set -eu

build=${1:-build}
seconds=${2:-5}
clients=${3:-8}
bin="$build/bin"
[ -x "$bin/vantorel-devsim" ] && [ -x "$bin/devsim_load" ] || {
    echo "build vantorel-devsim and devsim_load in $build first" >&2
    exit 2
}
command -v snmpd >/dev/null 2>&1 || command -v /usr/sbin/snmpd >/dev/null 2>&1 || {
    echo "snmpd is not installed" >&2
    exit 2
}
snmpd=$(command -v snmpd || echo /usr/sbin/snmpd)

work=$(mktemp -d)
sim_pid=""
agent_pid=""
cleanup() {
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
    [ -n "$agent_pid" ] && kill "$agent_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

# A UDP port nothing listens on, on 127.0.0.1.
free_port() {
    while :; do
        port=$(( $(od -An -N2 -tu2 /dev/urandom) % 20000 + 30000 ))
        if ! grep -qi ":$(printf '%04X' "$port") " /proc/net/udp; then
            echo "$port"
            return
        fi
    done
}

# The simulator: ten access points; the clients are spread over them.
"$bin/vantorel-devsim" --base 127.0.1.1 --port 0 --fleet 1:10 < /dev/null > "$work/sim.out" 2>&1 &
sim_pid=$!
for _ in $(seq 50); do grep -q '^ready' "$work/sim.out" && break; sleep 0.1; done
grep -q '^ready' "$work/sim.out" || { cat "$work/sim.out" >&2; exit 1; }
targets=$(awk -F'\t' '$1 == "device" { printf "%s:%s ", $2, $3 }' "$work/sim.out")

# snmpd on its own port, read community public, no persistent state outside $work.
port=$(free_port)
cat > "$work/snmpd.conf" <<CONF
agentaddress udp:127.0.0.1:$port
rocommunity public 127.0.0.1
sysName benchmark
CONF
SNMP_PERSISTENT_DIR="$work/persist" "$snmpd" -f -Lo -C -c "$work/snmpd.conf" \
    -p "$work/snmpd.pid" > "$work/snmpd.log" 2>&1 &
agent_pid=$!
for _ in $(seq 50); do
    snmpget -v1 -c public -t 1 -r 0 -m '' "127.0.0.1:$port" 1.3.6.1.2.1.1.5.0 >/dev/null 2>&1 && break
    sleep 0.1
done

ours=$("$bin/devsim_load" "$seconds" "$clients" $targets)
theirs=$("$bin/devsim_load" "$seconds" "$clients" "127.0.0.1:$port")

rate() { echo "$1" | awk '{ print $6 }'; }
echo "vantorel-devsim (10 devices): $ours"
echo "snmpd:                        $theirs"
awk -v a="$(rate "$ours")" -v b="$(rate "$theirs")" \
    'BEGIN { if (b > 0) printf "ratio ours/snmpd: %.2f\n", a / b; else print "snmpd served nothing" }'
