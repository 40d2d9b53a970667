#!/usr/bin/env bash
# Checks that the release artefacts depend on the commit alone.
#   repro.sh again BUILD ARCH...   the release builds of BUILD/dist packaged a second time, a day later by
#                                  the clock, in another time zone and with another umask, into
#                                  BUILD/dist-again: every zip, package and SHA256SUMS must be the same
#                                  bytes (catches times, order and modes in the packaging; "./run dist-test")
#   repro.sh twice BUILD ARCH...   two whole "dist.sh" runs from scratch in the fresh folders
#                                  BUILD/repro/one and BUILD/repro/two: the same SHA256SUMS ("./run dist-repro")
# On a difference it names the files that differ, the staged ones among them, and exits 1.
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
MODE="$1" BUILD="$2"; shift 2
[ $# -ge 1 ] || set -- win64 win32

say() { printf '[repro] %s\n' "$*" >&2; }

same() {   # FIRST SECOND: the artefacts of two output folders, byte for byte
  local first="$1" second="$2" file differ=0
  for file in "$first"/*.zip "$first"/*.msi "$first/SHA256SUMS"; do
    if cmp -s "$file" "$second/${file##*/}"; then continue; fi
    say "differs: ${file##*/}"; differ=1
  done
  [ "$differ" = 0 ] && { say "the same bytes: $(tr '\n' ' ' <"$first/SHA256SUMS" | awk '{ for (i = 2; i <= NF; i += 2) printf "%s ", $i }')"; return 0; }
  # What the packaging was given: a staged file that differs came so from the build.
  diff -rq "$first/stage" "$second/stage" >&2 || true
  return 1
}

case "$MODE" in
  again)
    # The packaging runs faketime itself, inside this one: its warning about that says nothing here.
    (umask 077; TZ=Pacific/Kiritimati faketime -f +1d "$HERE/dist.sh" "$BUILD" --package-only "$BUILD/dist-again" "$@") \
      2> >(grep -v 'within a libfaketime environment' >&2)
    same "$BUILD/dist" "$BUILD/dist-again";;
  twice)
    rm -rf "$BUILD/repro"
    "$HERE/dist.sh" "$BUILD/repro/one" "$@"
    "$HERE/dist.sh" "$BUILD/repro/two" "$@"
    same "$BUILD/repro/one/dist" "$BUILD/repro/two/dist";;
  *) say "usage: repro.sh again|twice BUILD ARCH..."; exit 2;;
esac
