#!/usr/bin/env bash
# Reproduces the script engine's measures under Wine, all in one run (64-bit build by default):
#   ./run env bench/scripting/run.sh [ROUND_SECONDS [PAIRS [ARCH]]]   (QUAND_BUILD=DIR for another build folder)
# (1) assist round trip in the fast phase and for the first command of a burst, (2) onUpdate fan-out
# to 50 scripts against 50 calls of one, (3) CPU idle at 250 ms with 50 scripts against a bare program
# with the same timer and kept-open read, the program's threads and the wineserver counted from /proc:
# rounds alternate (engine, bare, engine, bare, ...; 20 s each after a 5 s warm-up, 3 pairs by
# default), each pair gives a ratio of CPU per second, the median of those is the figure; (4) working
# set of both at the end of each round, the largest of its rounds: peak (VmHWM, what Wine reports as
# the peak working set) and private bytes (RssAnon + VmSwap, what Wine reports as a process's own
# private usage); (5) private bytes of Corvel, Corveltray and Orbinet, each with one script after
# its first onUpdate, against a program holding one Script Control with the same script, and Corvel also
# against that program with a shown window, a list view and the shell's icon lookup (SKIP_IDLE=1
# leaves out (3) and (4)); (6) CPU idle of Corvel with its window shown and with "/hide" against
# Corveltray, each with 50 scripts, alternating rounds as in (3) (SKIP_HOSTIDLE=1 leaves it out).
# Ratios of pairs are printed as minimum / median / maximum.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="${QUAND_BUILD:-$ROOT/build}"
ROUND_SECONDS="${1:-20}"
PAIRS="${2:-3}"
ARCH="${3:-win64}"
BIN="$BUILD/$ARCH/bin"
: "${WINEPREFIX:?run through ./run env}"
cmake --build "$BUILD/$ARCH" --target scripting_bench QDL vespcom Corvel Corveltray Orbinet >"$BUILD/scripting-bench-build.log" 2>&1 ||
  { echo "build failed: $BUILD/scripting-bench-build.log" >&2; exit 1; }

[ -n "${SKIP_FAST:-}" ] || wine "$BIN/scripting_bench.exe" assist
[ -n "${SKIP_FAST:-}" ] || wine "$BIN/scripting_bench.exe" fanout

# Linux processes of this prefix whose command line matches.
pids_of() {
  local pid
  for pid in $(pgrep -f -- "$1" || true); do
    if { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX"; then echo "$pid"; fi
  done
}
# "thread ns" per thread, from the scheduler's run time (the tick counts of /proc/PID/stat are 10 ms
# steps, too coarse for an idle round).
run_ns() {
  local stat ns _
  for stat in $(printf '/proc/%s/task/*/schedstat ' "$@"); do
    read -r ns _ <"$stat" 2>/dev/null && echo "$(basename "$(dirname "$stat")") $ns" || true
  done
}
# Run time between two readings, thread by thread: a thread that ends takes its total with it, which
# must not count against the round. (What it ran in the round before it ended is lost, a thread pool
# worker's end.)
delta_ns() { awk 'NR == FNR { before[$1] = $2; next } { sum += $2 - before[$1] } END { print sum + 0 }' <(echo "$1") <(echo "$2"); }
memory_kb() { awk '/^VmHWM/ { peak = $2 } /^(RssAnon|VmSwap)/ { own += $2 } END { print peak + 0, own + 0 }' "/proc/$1/status"; }

OUT="$BUILD/scripting-bench-idle.out"
ACK="$BUILD/scripting-bench-idle.ack"
alive() { kill -0 "$DRIVER" 2>/dev/null || { cat "$OUT" >&2; exit 1; }; }
until_printed() { until [ "$(grep -c "^$1" "$OUT")" -ge "$2" ]; do alive; sleep 0.05; done; }   # MARK COUNT
read_done() { touch "$ACK"; while [ -e "$ACK" ]; do alive; sleep 0.02; done; }   # the driver deletes it
# ROUND PATTERN: the readings of one idle round of the program whose command line matches, between
# the driver's marks, left in READING: "program-ns server-ns seconds peak-kB private-kB".
idle_round() {
  local program server before before_server started after after_server ended memory
  until_printed measuring "$1"
  program="$(pids_of "$2" | head -n 1)"
  [ -n "$program" ] || { echo "no process matching $2 in this prefix" >&2; exit 1; }
  server="$(pids_of 'lib/wine/wineserver')"
  before="$(run_ns $program)"; before_server="$(run_ns $server)"; started="$(date +%s.%N)"
  read_done
  until_printed done "$1"
  after="$(run_ns $program)"; after_server="$(run_ns $server)"; ended="$(date +%s.%N)"
  memory="$(memory_kb $program)"
  read_done
  READING="$(delta_ns "$before" "$after") $(delta_ns "$before_server" "$after_server") $(awk -v a="$started" -v b="$ended" 'BEGIN { print b - a }') $memory"
}

if [ -z "${SKIP_IDLE:-}" ]; then
rm -f "$ACK"; : >"$OUT"
wine "$BIN/scripting_bench.exe" idle "$ROUND_SECONDS" "$PAIRS" "$(winepath -w "$ACK")" >"$OUT" 2>&1 &
DRIVER=$!

ROUNDS=()   # "mode program-ns server-ns seconds peak-kB private-kB"
for ((round = 1; round <= 2 * PAIRS; round++)); do
  if ((round % 2)); then mode=engine; else mode=bare; fi
  idle_round "$round" "scripting_bench\.exe $mode"
  ROUNDS+=("$mode $READING")
done
until_printed finished 1
wait "$DRIVER" || true

printf '%s\n' "${ROUNDS[@]}" | awk '
  function median(v, n,   i, j, t) {
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
  }
  { mode[NR] = $1; own[NR] = $2 / 1e9 / $4; rate[NR] = ($2 + $3) / 1e9 / $4
    printf "idle round %d, %-6s: %s %.3f s + wineserver %.3f s CPU over %.1f s (%.3f%% of a core)\n",
           NR, $1, ($1 == "engine" ? "engine with 50 scripts" : "bare program"), $2 / 1e9, $3 / 1e9, $4, 100 * rate[NR]
    if ($5 > peak[$1]) peak[$1] = $5
    if ($6 > private[$1]) private[$1] = $6 }
  END {
    n = 0
    for (i = 1; i + 1 <= NR; i += 2) {
      r[++n] = (rate[i + 1] > 0 ? rate[i] / rate[i + 1] : 0); list = list (n > 1 ? ", " : "") sprintf("%.2f", r[n])
      p[n] = (own[i + 1] > 0 ? own[i] / own[i + 1] : 0)
    }
    m = median(r, n)
    printf "idle at 250 ms, CPU per second the engine with 50 scripts against the bare program (wineserver included), per pair: %s; min / median / max %.2f / %.2f / %.2f (the programs alone: median %.2f)\n",
           list, r[1], m, r[n], median(p, n)
    printf "working set with 50 scripts loaded against the bare program: peak %.1f MB against %.1f MB (ratio %.2f), private bytes %.1f MB against %.1f MB (ratio %.2f)\n",
           peak["engine"] / 1024, peak["bare"] / 1024, peak["engine"] / peak["bare"], private["engine"] / 1024, private["bare"] / 1024, private["engine"] / private["bare"]
  }'
fi

# (5) private bytes at rest: Corvel, Corveltray and Orbinet with one script after their first
# onUpdate, against the floor of a script host, a program holding one Script Control with that script;
# Corvel also against that floor with the window it cannot do without.
rm -f "$ACK"; : >"$OUT"
wine "$BIN/scripting_bench.exe" memory "$(winepath -w "$ACK")" >"$OUT" 2>&1 &
DRIVER=$!
declare -A OWN THREADS
for round in 1 2 3 4 5; do
  until_printed measuring "$round"
  name="$(grep '^measuring' "$OUT" | sed -n "${round}p" | awk '{ print $2 }')"
  case "$name" in
    Corvel.exe) pattern='Corvel\.exe';;
    Corveltray.exe) pattern='Corveltray\.exe';;
    Orbinet.exe) pattern='Orbinet\.exe';;
    windowfloor) pattern='scripting_bench\.exe windowfloor';;
    *) pattern='scripting_bench\.exe onecontrol';;
  esac
  pid="$(pids_of "$pattern" | head -n 1)"
  [ -n "$pid" ] || { echo "no $name process of this prefix found" >&2; exit 1; }
  OWN[$name]="$(memory_kb "$pid" | awk '{ print $2 }')"
  THREADS[$name]="$(ls "/proc/$pid/task" | wc -l)"
  read_done
  until_printed done "$round"
  read_done
done
until_printed finished 1
wait "$DRIVER" || true
for entry in Corvel.exe:2.0 Corveltray.exe:1.3 Orbinet.exe:1.5; do
  name="${entry%%:*}"
  awk -v name="$name" -v goal="${entry##*:}" -v own="${OWN[$name]}" -v floor="${OWN[onecontrol]}" \
      -v threads="${THREADS[$name]}" -v floorThreads="${THREADS[onecontrol]}" 'BEGIN {
    printf "private bytes at rest, %s with one script against a program holding one Script Control with it: %.1f MB against %.1f MB (ratio %.2f; goal <= %s; %d threads in all against %d)\n",
           name, own / 1024, floor / 1024, own / floor, goal, threads, floorThreads }'
done
# Corvel's window against the least such a window costs: the same floor with a shown window holding a
# list view and the shell's small icon of the script's type.
awk -v own="${OWN[Corvel.exe]}" -v floor="${OWN[windowfloor]}" -v bare="${OWN[onecontrol]}" 'BEGIN {
  printf "private bytes at rest, Corvel.exe against that program with a shown window, a list view and the shell'"'"'s small icon of the script'"'"'s type: %.1f MB against %.1f MB (ratio %.2f; the window floor against the first one: %.2f)\n",
         own / 1024, floor / 1024, own / floor, floor / bare }'

# (6) Corvel at rest, shown and hidden, against Corveltray.
[ -z "${SKIP_HOSTIDLE:-}" ] || exit 0
for how in shown hide; do
  rm -f "$ACK"; : >"$OUT"
  wine "$BIN/scripting_bench.exe" hostidle "$ROUND_SECONDS" "$PAIRS" "$(winepath -w "$ACK")" "$how" >"$OUT" 2>&1 &
  DRIVER=$!
  RATES=()
  for ((round = 1; round <= 2 * PAIRS; round++)); do
    if ((round % 2)); then name=Corvel.exe; pattern='Corvel\.exe'; else name=Corveltray.exe; pattern='Corveltray\.exe'; fi
    idle_round "$round" "$pattern"
    RATES+=("$name $READING")
  done
  until_printed finished 1
  wait "$DRIVER" || true
  if [ "$how" = shown ]; then goal=1.1; else goal=1.05; fi
  printf '%s\n' "${RATES[@]}" | awk -v how="$how" -v goal="$goal" '
    { rate[NR] = ($2 + $3) / 1e9 / $4
      printf "host idle round %d, %-14s: %.3f s + wineserver %.3f s CPU over %.1f s (%.3f%% of a core)\n", NR, $1, $2 / 1e9, $3 / 1e9, $4, 100 * rate[NR] }
    END {
      n = 0
      for (i = 1; i + 1 <= NR; i += 2) { r[++n] = (rate[i + 1] > 0 ? rate[i] / rate[i + 1] : 0); list = list (n > 1 ? ", " : "") sprintf("%.2f", r[n]) }
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (r[j] < r[i]) { t = r[i]; r[i] = r[j]; r[j] = t }
      m = (n % 2 ? r[(n + 1) / 2] : (r[n / 2] + r[n / 2 + 1]) / 2)
      printf "idle with 50 scripts, Corvel (%s) against Corveltray (wineserver included), per pair: %s; min / median / max %.2f / %.2f / %.2f (goal <= %s)\n",
             (how == "shown" ? "window shown" : "/hide"), list, r[1], m, r[n], goal
    }'
done
