#!/usr/bin/env bash
# Installs what is missing, builds, and starts the station against a demo fleet of simulated
# devices on loopback. The demo uses its own settings folder, so the operator's own settings
# are never touched. Stop the station to stop the fleet.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# The three programs only (and the station's manual, which it needs); the test programs are
# most of the build and are left to scripts/test.sh.
bash scripts/build.sh vantorel-manager vantorel-cli vantorel-devsim
bin=${BUILD_DIR:-build}/bin
# Let the station bind the standard trap port (162) without running as root.
if [ "$(id -u)" -eq 0 ] && command -v setcap >/dev/null && [ -x "$bin/vantorel-manager" ]; then
  setcap 'cap_net_bind_service=+ep' "$bin/vantorel-manager" || true
fi

agent_port=${DEMO_AGENT_PORT:-16100}
trap_port=${DEMO_TRAP_PORT:-16200}
tftp_port=${DEMO_TFTP_PORT:-16900}
fleet=${DEMO_FLEET:-1:3,6:2,5:2,3:2}
demo_dir=${DEMO_DIR:-${XDG_RUNTIME_DIR:-/tmp}/vantorel-demo-$(id -u)}
mkdir -p "$demo_dir"

if [ ! -x "$bin/vantorel-manager" ] || [ ! -x "$bin/vantorel-devsim" ]; then
  "$bin/vantorel-cli" --help
  exit 0
fi

# The fleet reads its commands from a pipe we keep open, so it runs until we quit it.
fifo="$demo_dir/devsim.ctl"
rm -f "$fifo"; mkfifo "$fifo"
"$bin/vantorel-devsim" --base 127.0.1.1 --port "$agent_port" --fleet "$fleet" \
  --trap-to "127.0.0.1:$trap_port" --trap-every 60 \
  --tftp-port "$tftp_port" <"$fifo" >"$demo_dir/devsim.log" 2>&1 &
sim=$!
exec 9>"$fifo"
cleanup() { echo quit >&9 2>/dev/null || true; exec 9>&-; wait "$sim" 2>/dev/null || true; rm -f "$fifo"; }
trap cleanup EXIT
for _ in $(seq 50); do grep -q '^ready' "$demo_dir/devsim.log" 2>/dev/null && break; sleep 0.1; done
echo "Demo fleet on 127.0.1.1.. port $agent_port:"
grep '^device' "$demo_dir/devsim.log" | cut -f2,4,5 | sed 's/^/  /'

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found: set DISPLAY (or run under xvfb-run) to see the station." >&2
fi
# The demo's own settings: the fleet's ports (agents and firmware), a trap port that needs no
# privileges and the loopback broadcast address as discovery target.
conf="$demo_dir/settings/Vantorel/Vantorel Manager System.conf"
if [ ! -f "$conf" ]; then
  mkdir -p "$(dirname "$conf")"
  cat >"$conf" <<CONF
[Network]
Agent%20Port=$agent_port
Trap%20Port=$trap_port
TFTP%20Port=$tftp_port
Discovery%20Target=127.255.255.255
Read%20Community=public
Write%20Community=public
CONF
elif ! grep -q '^TFTP%20Port=' "$conf"; then
  # A demo folder from before firmware upgrades: point them at the fleet too.
  sed -i "/^\[Network\]/a TFTP%20Port=$tftp_port" "$conf"
fi
echo "Starting Vantorel Manager System (press F5 in the Hosts View to discover the fleet)."
cd "$demo_dir"
VANTOREL_SETTINGS_DIR="$demo_dir/settings" "$OLDPWD/$bin/vantorel-manager" "$@"
