#!/usr/bin/env bash
# Draws a program's icon from its drawing (a .icon file), in the sizes the shell asks for (16, 32, 48), and
# writes the .ico beside it: tools/icons/make-icon.sh rubrant/Rubrant.icon gives rubrant/Rubrant.ico.
# A .icon file holds the ImageMagick drawing options of one picture on a 16-unit grid: $s is the size in
# pixels and $u one unit (s/16); lines starting with # are comments.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 PROGRAM.icon" >&2; exit 2; }
drawing_file="$1"
ico="${drawing_file%.icon}.ico"
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
drawing=$(grep -v '^[[:space:]]*#' "$drawing_file" | tr '\n' ' ')
pngs=()
for s in 16 32 48; do
  u=$((s / 16))
  # The drawing is ours, in the repository: its arithmetic is expanded for this size.
  eval "options=( $drawing )"
  convert -size ${s}x${s} xc:none "${options[@]}" PNG32:"$tmp/$s.png"
  pngs+=("$tmp/$s.png")
done
convert "${pngs[@]}" "$ico"
