#!/usr/bin/env bash
# Reproduces Rubrant's three measures under Wine (64-bit build):
#   ./run env bench/rubrant/run.sh [ROUND_SECONDS [PAIRS]]   (QUAND_BUILD=DIR for another build folder)
# (1) cost of an unchanged-status poll, (2) status-to-title latency with three hosts, (3) CPU
# time idle with three hosts, Rubrant against a bare reader doing only the same three 50 ms
# kept-open reads, wineserver and the shell (explorer) included, read from /proc: rounds
# alternate (Rubrant, bare, Rubrant, bare, ...; 20 s each after a 5 s warm-up, 3 pairs by
# default) against the same three hosts holding the same statuses; each pair gives a ratio of
# CPU per second, and the median of those is the figure. Also Rubrant's peak working set.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="${QUAND_BUILD:-$ROOT/build}"
BIN="$BUILD/win64/bin"
ROUND_SECONDS="${1:-20}"
PAIRS="${2:-3}"
: "${WINEPREFIX:?run through ./run env}"
cmake --build "$BUILD/win64" --target rubrant_bench Rubrant QDL >"$BUILD/bench-build.log" 2>&1 || { echo "build failed: $BUILD/bench-build.log" >&2; exit 1; }

[ -n "${SKIP_FAST:-}" ] || wine "$BIN/rubrant_bench.exe" poll
[ -n "${SKIP_FAST:-}" ] || wine "$BIN/rubrant_bench.exe" latency 150

# Linux processes of this prefix only: other builds may run the same programs at the same time.
pids_of() {   # ERE on the command line
  local pid
  for pid in $(pgrep -f -- "$1" || true); do
    { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" && echo "$pid"
  done
}
# CPU time in ns from the scheduler's per-thread run time: the tick counts in /proc/PID/stat are
# 10 ms steps, too coarse for rounds of a fraction of a CPU second.
cpu_ns() {   # PID... -> run time of all their threads summed
  local total=0 pid t
  for pid in "$@"; do
    for t in /proc/"$pid"/task/*/schedstat; do
      read -r ns _ <"$t" 2>/dev/null && total=$((total + ns)) || true
    done
  done
  echo "$total"
}
threads_of() { local pid; for pid in "$@"; do ls /proc/"$pid"/task 2>/dev/null; done | sort | tr '\n' ' '; }

now() { date +%s.%N; }
OUT="$BUILD/bench-idle.out"
ACK="$BUILD/bench-idle.ack"
rm -f "$ACK"
: >"$OUT"
wine "$BIN/rubrant_bench.exe" idle "$ROUND_SECONDS" "$PAIRS" "$(winepath -w "$ACK")" >"$OUT" 2>&1 &
DRIVER=$!
wait_for_mark() {   # MARK COUNT: until the driver has printed COUNT lines starting with MARK
  until [ "$(grep -c "^$1" "$OUT")" -ge "$2" ]; do
    kill -0 "$DRIVER" 2>/dev/null || { cat "$OUT" >&2; exit 1; }
    sleep 0.05
  done
}
acknowledge() {   # lets the driver go on; it deletes the file
  touch "$ACK"
  while [ -e "$ACK" ]; do kill -0 "$DRIVER" 2>/dev/null || { cat "$OUT" >&2; exit 1; }; sleep 0.02; done
}

RESULTS=()   # "mode ticks seconds" per round
PEAK=0
for ((round = 1; round <= 2 * PAIRS; round++)); do
  if ((round % 2)); then mode=rubrant pattern='Rubrant\.exe'; else mode=bare pattern='rubrant_bench\.exe bare'; fi
  wait_for_mark measuring "$round"
  procs="$(pids_of "$pattern")"
  # The shell process hosts the notification icon: what the icon costs there is Rubrant's too.
  server="$(pids_of "lib/wine/wineserver") $(pids_of 'explorer\.exe')"
  threads="$(threads_of $procs $server)"
  before="$(cpu_ns $procs $server)"; started="$(now)"
  acknowledge
  # Sampled while it runs: the working set only grows.
  until [ "$(grep -c '^done' "$OUT")" -ge "$round" ]; do
    kill -0 "$DRIVER" 2>/dev/null || { cat "$OUT" >&2; exit 1; }
    if [ "$mode" = rubrant ]; then
      for p in $procs; do
        hwm="$(awk '/^VmHWM/ {print $2}' "/proc/$p/status" 2>/dev/null || true)"
        if [ "${hwm:-0}" -gt "$PEAK" ]; then PEAK="$hwm"; fi
      done
    fi
    sleep 0.05
  done
  after="$(cpu_ns $procs $server)"; ended="$(now)"
  acknowledge
  # The run time of a thread that ended is gone from the sum.
  [ "$threads" = "$(threads_of $procs $server)" ] || echo "note: threads came or went in idle round $round" >&2
  RESULTS+=("$mode $((after - before)) $(awk -v a="$started" -v b="$ended" 'BEGIN { print b - a }')")
done
wait_for_mark finished 1
wait "$DRIVER" || true

printf '%s\n' "${RESULTS[@]}" | awk -v peak="$PEAK" '
  { mode[NR] = $1; cpu[NR] = $2 / 1e9; secs[NR] = $3; rate[NR] = cpu[NR] / secs[NR] }
  END {
    for (i = 1; i <= NR; i++)
      printf "idle round %d, %-7s: %s + wineserver + shell %.3f s CPU over %.1f s (%.2f%% of a core)\n",
             i, mode[i], (mode[i] == "rubrant" ? "Rubrant" : "bare reader"), cpu[i], secs[i], 100 * rate[i]
    n = 0
    for (i = 1; i + 1 <= NR; i += 2) {
      r = (rate[i + 1] > 0 ? rate[i] / rate[i + 1] : 0)
      ratio[++n] = r
      list = list (n > 1 ? ", " : "") sprintf("%.2f", r)
    }
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (ratio[j] < ratio[i]) { t = ratio[i]; ratio[i] = ratio[j]; ratio[j] = t }
    median = (n % 2 ? ratio[(n + 1) / 2] : (ratio[n / 2] + ratio[n / 2 + 1]) / 2)
    printf "idle, 3 hosts, CPU per second Rubrant against the bare reader, per pair: %s; median %.2f (goal <= 1.3)\n", list, median
    printf "peak working set of Rubrant: %.1f MB\n", peak / 1024
  }'
