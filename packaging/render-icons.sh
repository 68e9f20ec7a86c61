#!/usr/bin/env bash
# Renders the PNG sizes of the icon from meterutil.svg (needs rsvg-convert,
# Debian package librsvg2-bin). Run after changing the SVG; the PNGs are
# kept in the repository so the build needs no renderer.
set -euo pipefail
cd "$(dirname "$0")"
for size in 32 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" meterutil.svg -o "icons/meterutil-$size.png"
done
