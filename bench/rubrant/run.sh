#!/usr/bin/env bash
# Reproduces Rubrant's three measures under Wine (64-bit build):
#   ./run env bench/rubrant/run.sh [IDLE_SECONDS]      (QUAND_BUILD=DIR for another build folder)
# (1) cost of an unchanged-status poll, (2) status-to-title latency with three hosts, (3) CPU
# time over an idle period with three hosts, Rubrant against a bare reader doing only the same
# three 50 ms kept-open reads, wineserver and the shell (explorer) included, read from /proc, after
# a 5 s warm-up, the hosts holding the same statuses in both runs; and Rubrant's peak working set.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="${QUAND_BUILD:-$ROOT/build}"
BIN="$BUILD/win64/bin"
IDLE_SECONDS="${1:-60}"
: "${WINEPREFIX:?run through ./run env}"
cmake --build "$BUILD/win64" --target rubrant_bench Rubrant QDL >"$BUILD/bench-build.log" 2>&1 || { echo "build failed: $BUILD/bench-build.log" >&2; exit 1; }

[ -n "${SKIP_FAST:-}" ] || wine "$BIN/rubrant_bench.exe" poll
[ -n "${SKIP_FAST:-}" ] || wine "$BIN/rubrant_bench.exe" latency 150

TICKS="$(getconf CLK_TCK)"
# Linux processes of this prefix only: other builds may run the same programs at the same time.
pids_of() {   # ERE on the command line
  local pid
  for pid in $(pgrep -f -- "$1" || true); do
    { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" && echo "$pid"
  done
}
cpu_ticks() {   # PID... -> utime + stime summed
  local total=0 pid fields
  for pid in "$@"; do
    fields=($(sed 's/^.*) //' "/proc/$pid/stat" 2>/dev/null || echo))
    [ ${#fields[@]} -gt 13 ] && total=$((total + fields[11] + fields[12]))
  done
  echo "$total"
}

measure() {   # MODE PATTERN -> "ticks peak_kB"
  local mode="$1" pattern="$2" out="$BUILD/bench-idle-$1.out" pid=""
  : >"$out"
  wine "$BIN/rubrant_bench.exe" idle "$mode" "$IDLE_SECONDS" >"$out" 2>&1 &
  local driver=$!
  until grep -q '^measuring' "$out"; do kill -0 "$driver" 2>/dev/null || { cat "$out" >&2; return 1; }; sleep 0.2; done
  local procs; procs="$(pids_of "$pattern")"
  # The shell process hosts the notification icon: what the icon costs there is Rubrant's too.
  local server; server="$(pids_of "lib/wine/wineserver") $(pids_of 'explorer\.exe')"
  local before; before="$(cpu_ticks $procs $server)"
  local peak=0 p hwm
  # Sampled while it runs: the program ends right after "done".
  until grep -q '^done' "$out"; do
    for p in $procs; do
      hwm="$(awk '/^VmHWM/ {print $2}' "/proc/$p/status" 2>/dev/null || true)"
      if [ "${hwm:-0}" -gt "$peak" ]; then peak="$hwm"; fi
    done
    sleep 0.2
  done
  local after; after="$(cpu_ticks $procs $server)"
  wait "$driver" || true
  echo "$((after - before)) $peak"
}

read -r rubrant_ticks rubrant_peak < <(measure rubrant 'Rubrant\.exe')
read -r bare_ticks _ < <(measure bare 'rubrant_bench\.exe bare')
awk -v r="$rubrant_ticks" -v b="$bare_ticks" -v hz="$TICKS" -v s="$IDLE_SECONDS" -v peak="$rubrant_peak" 'BEGIN {
  rs = r / hz; bs = b / hz
  printf "idle: %d s, 3 hosts: Rubrant + wineserver + shell %.2f s CPU (%.2f%% of a core), bare reader + the same %.2f s (%.2f%%), ratio %s (goal <= 1.3)\n",
         s, rs, 100 * rs / s, bs, 100 * bs / s, (b > 0 ? sprintf("%.2f", r / b) : "n/a")
  printf "peak working set of Rubrant: %.1f MB\n", peak / 1024
}'
