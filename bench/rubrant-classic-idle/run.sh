#!/usr/bin/env bash
# Idle cost of rubrant-classic: CPU time over SECONDS (default 60) with three tracked folders at 1000 ms, against
# the bare reader doing only the same three reads, each measured from Linux through /proc (its wine process plus
# the wineserver), one after the other in one run; and the peak working set (VmHWM) of each.
# Usage: QUAND_BUILD=DIR ./run env bench/rubrant-classic-idle/run.sh [SECONDS] [ARCH]
set -euo pipefail
SECONDS_IDLE="${1:-60}"; ARCH="${2:-win64}"
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BIN="${QUAND_BUILD:-$ROOT/build}/$ARCH/bin"
WORK="$(mktemp -d)"; trap 'rm -rf "$WORK"' EXIT
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }   # utime + stime in clock ticks
server_pid() {   # the wineserver of this prefix: other runs on the machine have their own
  local pid
  for pid in $(pgrep wineserver); do
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" && { echo "$pid"; return; }
  done
}
find_pid() { pgrep -f "$1" | while read -r p; do case "$(cat /proc/$p/comm 2>/dev/null)" in wine*|"") ;; *) echo "$p";; esac; done | head -n 1; }
HZ="$(getconf CLK_TCK)"

mkdir -p "$WORK/app"; cp "$BIN/rubrant-classic.exe" "$WORK/app/"
cp "$BIN/rubrant-classic-idle-bare.exe" "$WORK/"
{ printf '[General]\r\nInterval=1000\r\n[Formatting]\r\nNormal=%%item%%\r\n[Paths]\r\n'
  for n in 1 2 3; do mkdir -p "$WORK/f$n"; head -c 523 /dev/zero >"$WORK/f$n/vesp.dat"; printf '%s\r\n' "$(winepath -w "$WORK/f$n")"; done
} >"$WORK/app/rubrant-classic.ini"
FOLDERS=(); for n in 1 2 3; do FOLDERS+=("$(winepath -w "$WORK/f$n")"); done

measure() {   # NAME PATTERN COMMAND...
  local name="$1" pattern="$2"; shift 2
  "$@" >/dev/null 2>&1 &
  local launcher=$! pid="" i
  for i in $(seq 1 100); do pid="$(find_pid "$pattern")"; [ -n "$pid" ] && break; sleep 0.1; done
  [ -n "$pid" ] || { echo "$name did not start" >&2; exit 1; }
  sleep 3   # let start-up settle; idle is what is measured
  local srv; srv="$(server_pid)"
  [ -n "$srv" ] || { echo "no wineserver for $WINEPREFIX" >&2; exit 1; }
  local p0 s0 p1 s1; p0="$(ticks "$pid")"; s0="$(ticks "$srv")"
  sleep "$SECONDS_IDLE"
  p1="$(ticks "$pid")"; s1="$(ticks "$srv")"
  local hwm; hwm="$(awk '/VmHWM/ {print $2}' "/proc/$pid/status")"
  kill "$pid" 2>/dev/null || true; wait "$launcher" 2>/dev/null || true
  echo "$name $((p1 - p0)) $((s1 - s0)) $hwm"
}

TAG="$(basename "$WORK")"   # the exe's Windows path holds it too
A="$(measure rubrant-classic "$TAG.app.rubrant-classic.exe" wine "$WORK/app/rubrant-classic.exe")"
B="$(measure bare "$TAG.rubrant-classic-idle-bare.exe" wine "$WORK/rubrant-classic-idle-bare.exe" "${FOLDERS[@]}")"
read -r _ ap as ah <<<"$A"; read -r _ bp bs bh <<<"$B"
awk -v s="$SECONDS_IDLE" -v hz="$HZ" -v ap="$ap" -v as="$as" -v ah="$ah" -v bp="$bp" -v bs="$bs" -v bh="$bh" 'BEGIN {
  a = (ap + as) / hz; b = (bp + bs) / hz
  printf "idle %d s, 3 folders at 1000 ms\n", s
  printf "rubrant-classic: %.2f s CPU (process %.2f, wineserver %.2f) = %.3f %% of one core, peak working set %d KiB\n", a, ap/hz, as/hz, 100*a/s, ah
  printf "bare reader:     %.2f s CPU (process %.2f, wineserver %.2f) = %.3f %% of one core, peak working set %d KiB\n", b, bp/hz, bs/hz, 100*b/s, bh
  if (b > 0) printf "CPU ratio rubrant-classic / bare: %.2f\n", a / b; else print "CPU ratio: bare reader used no measurable time"
  printf "working-set ratio: %.2f\n", ah / bh }'
