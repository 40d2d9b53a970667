#!/usr/bin/env bash
# Regenerates Rubrant.ico: a dark console window whose blue title bar carries a light caption stroke.
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
for s in 16 32 48; do
  u=$((s / 16))
  convert -size ${s}x${s} xc:none \
    -fill '#202830' -stroke '#101418' -draw "rectangle 0,$((2*u)) $((s-1)),$((s-2*u-1))" \
    -fill '#2f6fd0' -stroke none -draw "rectangle $u,$((3*u)) $((s-u-1)),$((6*u-1))" \
    -fill '#f0f0f0' -draw "rectangle $((2*u)),$((4*u)) $((10*u-1)),$((5*u-1))" \
    -fill '#60d060' -draw "rectangle $((2*u)),$((8*u)) $((3*u-1)),$((9*u-1))" \
    -fill '#c0c0c0' -draw "rectangle $((4*u)),$((8*u)) $((12*u-1)),$((9*u-1))" \
    -fill '#c0c0c0' -draw "rectangle $((4*u)),$((10*u)) $((9*u-1)),$((11*u-1))" \
    PNG32:"$tmp/$s.png"
done
convert "$tmp/16.png" "$tmp/32.png" "$tmp/48.png" Rubrant.ico
