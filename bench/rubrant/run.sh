#!/usr/bin/env bash
# Reproduces Rubrant's measures under Wine (64-bit build), each side by side with its baseline:
#   ./run env bench/rubrant/run.sh [ROUND_SECONDS [PAIRS [ARCH]]]   (QUAND_BUILD=DIR for another build folder)
# (1) an unchanged-status poll against the bare seek and read; (2) status-to-title
# latency and start to first titles with three hosts, Rubrant against the floor program; (3) CPU
# idle with 3, 30 and 100 hosts, Rubrant against the floor (one 50 ms timer with a seek and a read
# of each status file on a kept-open handle, each host window's title as the system keeps it every
# 500 ms, the process-id folders listed every 3 s, a message-only window and a notification icon);
# (4) CPU idle with three hosts and 2000 folders of crashed hosts in the temporary folder, against
# Rubrant without them. CPU is the run time of the program's threads plus wineserver's, read from
# /proc; rounds alternate (60 s each after a 5 s warm-up, 3 pairs by default); each pair gives a
# ratio of CPU per second, printed as minimum / median / maximum of the pairs; private bytes
# (RssAnon + VmSwap, what Wine reports as a process's own private usage) of Rubrant and of the
# floor at the end of each round, the largest of their rounds. SKIP_FAST=1 leaves out (1) and (2);
# IDLE="3 30 100 stale" chooses the idle measures (default "3 30 100").
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="${QUAND_BUILD:-$ROOT/build}"
ROUND_SECONDS="${1:-60}"
PAIRS="${2:-3}"
ARCH="${3:-win64}"
BIN="$BUILD/$ARCH/bin"
IDLE="${IDLE:-3 30 100}"
: "${WINEPREFIX:?run through ./run env}"
cmake --build "$BUILD/$ARCH" --target rubrant_bench Rubrant QDL >"$BUILD/bench-build.log" 2>&1 || { echo "build failed: $BUILD/bench-build.log" >&2; exit 1; }

[ -n "${SKIP_FAST:-}" ] || wine "$BIN/rubrant_bench.exe" poll
[ -n "${SKIP_FAST:-}" ] || wine "$BIN/rubrant_bench.exe" latency 300

# Linux processes of this prefix only: other builds may run the same programs at the same time.
# Never fails: a process of another prefix (or one gone meanwhile) is simply not listed.
pids_of() {   # ERE on the command line
  local pid
  for pid in $(pgrep -f -- "$1" || true); do
    if { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX"; then echo "$pid"; fi
  done
  return 0
}
# CPU time in ns from the scheduler's per-thread run time: the tick counts in /proc/PID/stat are
# 10 ms steps, too coarse for rounds of a fraction of a CPU second.
cpu_ns() {   # PID... -> run time of all their threads summed
  local total=0 pid t ns rest
  for pid in "$@"; do
    for t in /proc/"$pid"/task/*/schedstat; do
      if read -r ns rest <"$t" 2>/dev/null; then total=$((total + ns)); fi
    done
  done
  echo "$total"
}
threads_of() { local pid; for pid in "$@"; do ls /proc/"$pid"/task 2>/dev/null || true; done | sort | tr '\n' ' '; }
count_lines() { grep -c "^$1" "$2" || true; }   # grep -c says 0 and fails when none
private_kb() { local pid; for pid in "$@"; do cat "/proc/$pid/status" 2>/dev/null; done | awk '/^(RssAnon|VmSwap)/ { kb += $2 } END { print kb + 0 }'; }

now() { date +%s.%N; }
OUT="$BUILD/bench-idle.out"
ACK="$BUILD/bench-idle.ack"

# idle LABEL HOSTS STALE GOAL: one alternating measure and its summary line.
idle() {
  local label="$1" hosts="$2" stale="$3" goal="$4"
  rm -f "$ACK"
  : >"$OUT"
  wine "$BIN/rubrant_bench.exe" idle "$ROUND_SECONDS" "$PAIRS" "$(winepath -w "$ACK")" "$hosts" "$stale" >"$OUT" 2>&1 &
  DRIVER=$!
  wait_for_mark() {   # MARK COUNT: until the driver has printed COUNT lines starting with MARK
    until [ "$(count_lines "$1" "$OUT")" -ge "$2" ]; do
      kill -0 "$DRIVER" 2>/dev/null || { echo "the driver ended early:" >&2; cat "$OUT" >&2; exit 1; }
      sleep 0.05
    done
  }
  acknowledge() {   # lets the driver go on; it deletes the file
    touch "$ACK"
    while [ -e "$ACK" ]; do kill -0 "$DRIVER" 2>/dev/null || { echo "the driver ended early:" >&2; cat "$OUT" >&2; exit 1; }; sleep 0.02; done
  }
  local results=() peak=0 own round mode pattern procs server threads before after started ended p hwm
  for ((round = 1; round <= 2 * PAIRS; round++)); do
    wait_for_mark measuring "$round"
    mode="$(grep '^measuring' "$OUT" | sed -n "${round}p" | awk '{print $2}')"
    if [ "$mode" = bare ]; then pattern='rubrant_bench\.exe bare'; else pattern='Rubrant\.exe'; fi
    procs="$(pids_of "$pattern")"
    [ -n "$procs" ] || { echo "no $mode process of this prefix found" >&2; exit 1; }
    server="$(pids_of "lib/wine/wineserver")"
    threads="$(threads_of $procs $server)"
    before="$(cpu_ns $procs $server)"; started="$(now)"
    acknowledge
    # Sampled while it runs: the working set only grows.
    until [ "$(count_lines done "$OUT")" -ge "$round" ]; do
      kill -0 "$DRIVER" 2>/dev/null || { echo "the driver ended early:" >&2; cat "$OUT" >&2; exit 1; }
      if [ "$mode" != bare ]; then
        for p in $procs; do
          hwm="$(awk '/^VmHWM/ {print $2}' "/proc/$p/status" 2>/dev/null || true)"
          if [ "${hwm:-0}" -gt "$peak" ]; then peak="$hwm"; fi
        done
      fi
      sleep 0.05
    done
    after="$(cpu_ns $procs $server)"; ended="$(now)"
    own="$(private_kb $procs)"
    acknowledge
    # The run time of a thread that ended is gone from the sum.
    [ "$threads" = "$(threads_of $procs $server)" ] || echo "note: threads came or went in idle round $round" >&2
    results+=("$mode $((after - before)) $(awk -v a="$started" -v b="$ended" 'BEGIN { print b - a }') $own")
  done
  wait_for_mark finished 1
  wait "$DRIVER" || true
  printf '%s\n' "${results[@]}" | awk -v peak="$peak" -v label="$label" -v goal="$goal" '
    { mode[NR] = $1; cpu[NR] = $2 / 1e9; secs[NR] = $3; rate[NR] = cpu[NR] / secs[NR]
      side = (NR % 2 ? 1 : 2); if ($4 > own[side]) own[side] = $4 }
    END {
      for (i = 1; i <= NR; i++)
        printf "  round %d, %-13s: %.3f s CPU over %.1f s (%.2f%% of a core)\n", i, mode[i], cpu[i], secs[i], 100 * rate[i]
      n = 0
      for (i = 1; i + 1 <= NR; i += 2) {
        r = (rate[i + 1] > 0 ? rate[i] / rate[i + 1] : 0)
        ratio[++n] = r
        list = list (n > 1 ? ", " : "") sprintf("%.2f", r)
      }
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (ratio[j] < ratio[i]) { t = ratio[i]; ratio[i] = ratio[j]; ratio[j] = t }
      median = (n % 2 ? ratio[(n + 1) / 2] : (ratio[n / 2] + ratio[n / 2 + 1]) / 2)
      printf "idle, %s, per pair: %s; min / median / max %.2f / %.2f / %.2f (goal <= %s); peak working set of Rubrant %.1f MB\n", label, list, ratio[1], median, ratio[n], goal, peak / 1024
      printf "private bytes, %s: %.1f MB against %.1f MB (ratio %.2f; goal <= 1.2)\n", label, own[1] / 1024, own[2] / 1024, (own[2] > 0 ? own[1] / own[2] : 0)
    }'
}

for measure in $IDLE; do
  case "$measure" in
    stale) idle "3 hosts and 2000 stale folders against none, Rubrant both" 3 2000 1.2;;
    *) idle "$measure hosts, Rubrant against the floor" "$measure" 0 1.05;;
  esac
done
