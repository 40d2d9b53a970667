#!/usr/bin/env bash
# Regenerates Corveltray.ico: a scroll of script lines on a dark console tile, in the tray's sizes.
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
for s in 16 32 48; do
  u=$((s / 16))
  convert -size ${s}x${s} xc:none \
    -fill '#202830' -stroke '#101418' -draw "roundrectangle 0,0 $((s-1)),$((s-1)) $((2*u)),$((2*u))" \
    -fill '#e8c040' -stroke none -draw "rectangle $((3*u)),$((3*u)) $((12*u-1)),$((4*u-1))" \
    -fill '#60d060' -draw "rectangle $((3*u)),$((6*u)) $((5*u-1)),$((7*u-1))" \
    -fill '#c0c0c0' -draw "rectangle $((6*u)),$((6*u)) $((13*u-1)),$((7*u-1))" \
    -fill '#60d060' -draw "rectangle $((3*u)),$((9*u)) $((5*u-1)),$((10*u-1))" \
    -fill '#c0c0c0' -draw "rectangle $((6*u)),$((9*u)) $((11*u-1)),$((10*u-1))" \
    -fill '#5090e0' -draw "rectangle $((3*u)),$((12*u)) $((9*u-1)),$((13*u-1))" \
    PNG32:"$tmp/$s.png"
done
convert "$tmp/16.png" "$tmp/32.png" "$tmp/48.png" Corveltray.ico
