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
. "$(dirname "$0")/lib.sh"
require_bins "$build" vantorel-devsim devsim_load
require_tools snmpd snmpget
make_workdir

# The simulator: ten access points; the clients are spread over them.
"$bin/vantorel-devsim" --base 127.0.1.1 --port 0 --fleet 1:10 < /dev/null > "$work/sim.out" 2>&1 &
started $!
wait_ready "$work/sim.out" 5 || { cat "$work/sim.out" >&2; exit 1; }
targets=$(awk -F'\t' '$1 == "device" { printf "%s:%s ", $2, $3 }' "$work/sim.out")

# snmpd on its own port, read community public, no persistent state outside $work.
port=$(free_port)
cat > "$work/snmpd.conf" <<CONF
agentaddress udp:127.0.0.1:$port
rocommunity public 127.0.0.1
sysName benchmark
CONF
SNMP_PERSISTENT_DIR="$work/persist" snmpd -f -Lo -C -c "$work/snmpd.conf" \
    -p "$work/snmpd.pid" > "$work/snmpd.log" 2>&1 &
agent_pid=$!
started $agent_pid
wait_agent "127.0.0.1:$port" $agent_pid || { echo "snmpd did not start:" >&2; cat "$work/snmpd.log" >&2; exit 1; }

ours=$("$bin/devsim_load" "$seconds" "$clients" $targets)
theirs=$("$bin/devsim_load" "$seconds" "$clients" "127.0.0.1:$port")

rate() { echo "$1" | awk '{ print $6 }'; }
echo "vantorel-devsim (10 devices): $ours"
echo "snmpd:                        $theirs"
awk -v a="$(rate "$ours")" -v b="$(rate "$theirs")" \
    'BEGIN { if (b > 0) printf "ratio ours/snmpd: %.2f\n", a / b; else print "snmpd served nothing" }'
