#!/usr/bin/env bash
# Renders the PNG sizes of the application icon from its SVG (hicolor/scalable). Run it after
# changing the SVG and commit the PNGs with it; the station's window icon and the package use
# them. Needs rsvg-convert (librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/hicolor"
svg=scalable/apps/vantorel-manager.svg
for size in 16 22 24 32 48 64 128 256; do
  mkdir -p "${size}x${size}/apps"
  rsvg-convert --width "$size" --height "$size" --format png "$svg" \
    --output "${size}x${size}/apps/vantorel-manager.png"
done
