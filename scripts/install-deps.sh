#!/usr/bin/env bash
# Installs what building, running and testing need on Debian 12 (run as root).
# Skips apt entirely when everything is already there.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  qt6-base-dev qt6-base-dev-tools libgl-dev
  # the monitor's charts; Debian's qt6-charts-dev misses the OpenGL module's CMake files
  qt6-charts-dev libqt6opengl6-dev
  libsnmp-dev snmp snmpd snmptrapd
  # vantorel-exporter: HTTP (with TLS), its web configuration file, bcrypt password hashes
  libmicrohttpd-dev libyaml-dev libcrypt-dev
  # the exporter's peers: Prometheus and promtool (tests), the generic SNMP exporter (bench)
  prometheus prometheus-snmp-exporter
  tftpd-hpa curl
  libgtest-dev libgmock-dev
  clang libclang-rt-14-dev
  libcap2-bin procps
  # the event notifications' tests start a private session bus
  dbus-daemon
  # the Debian package, its manual pages and checks (scripts/package.sh, tests/packaging)
  help2man lintian desktop-file-utils appstream librsvg2-bin dpkg-dev fakeroot file
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages: ${missing[*]}" >&2
  echo "Run this as root (or install them with apt-get) and try again." >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# Keep the package scripts from starting the SNMP, TFTP and Prometheus daemons as services;
# tests start their own.
printf '#!/bin/sh\nexit 101\n' > /usr/sbin/policy-rc.d.vantorel
if [ ! -e /usr/sbin/policy-rc.d ]; then
  cp /usr/sbin/policy-rc.d.vantorel /usr/sbin/policy-rc.d && chmod +x /usr/sbin/policy-rc.d
  trap 'rm -f /usr/sbin/policy-rc.d' EXIT
fi
rm -f /usr/sbin/policy-rc.d.vantorel
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
