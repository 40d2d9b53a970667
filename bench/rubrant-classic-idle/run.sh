#!/usr/bin/env bash
# Idle cost of rubrant-classic against the floor program (BareReader.cpp), both serving the same host simulators
# (real host windows, each in a process of its own) in rounds that alternate the two, 3 and 10 folders at 1000 ms:
# CPU of every thread of the program's process plus the wineserver and the shell process that holds the tray
# icons, read from the scheduler's per-thread run times; and the program's private bytes (RssAnon, which Wine
# reports as PrivateUsage) at the end of each round. The figure per folder count is the median of the pair ratios.
# Usage: ./run env bench/rubrant-classic-idle/run.sh [ROUND_SECONDS [PAIRS [FOLDERS...]]]   (QUAND_BUILD=DIR, ARCH=win32;
#        RUBRANT_CLASSIC_EXE='Z:\path\to\rubrant-classic.exe' measures another build of the program against the same floor;
#        BENCH_DEBUG=1 lists the processes measured in each round)
set -uo pipefail
ROUND="${1:-20}"; PAIRS="${2:-3}"; shift $(( $# < 2 ? $# : 2 ))
COUNTS=(3 10); [ $# -eq 0 ] || COUNTS=("$@")
: "${WINEPREFIX:?run through ./run env}"
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="${QUAND_BUILD:-$ROOT/build}/${ARCH:-win64}"
cmake --build "$BUILD" --target rubrant_classic_idle_bench >"$BUILD/classic-idle-build.log" 2>&1 ||
  { echo "build failed: $BUILD/classic-idle-build.log" >&2; exit 1; }
WORK="$(mktemp -d)"; trap 'rm -rf "$WORK"' EXIT
OUT="$WORK/driver.out"; ACK="$WORK/ack"; : >"$OUT"

# Processes of this prefix whose command line matches the extended regular expression. A Windows program's own
# process shows its Windows command line ("Z:\...\prog.exe ..."); the "start.exe /exec" launcher in front of it
# must not be the one measured.
prefix_pids() {
  local pid
  for pid in $(pgrep -f -- "$1"); do
    { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" && echo "$pid"
  done
}
# The wineserver, and the shell process that holds the notification-area icons: what they spend for the program
# is the program's cost too.
shared_pids() { echo "$(prefix_pids 'wineserver') $(prefix_pids '^[A-Z]:.*\\explorer\.exe')"; }
run_ns() {   # PIDs -> run time of all their threads, in ns
  cat $(for p in "$@"; do echo /proc/"$p"/task/*/schedstat; done) 2>/dev/null | awk '{ t += $1 } END { printf "%.0f\n", t }'
}
line_count() { grep -c "^$1" "$OUT"; }
await() {   # PREFIX COUNT
  while [ "$(line_count "$1")" -lt "$2" ]; do
    if grep -q '^error' "$OUT" || ! kill -0 "$DRIVER" 2>/dev/null; then cat "$OUT" >&2; exit 1; fi
    sleep 0.05
  done
}
ack() { touch "$ACK"; while [ -e "$ACK" ]; do kill -0 "$DRIVER" 2>/dev/null || exit 1; sleep 0.02; done; }

wine "$BUILD/bin/rubrant_classic_idle_bench.exe" "$ROUND" "$PAIRS" "$(winepath -w "$ACK")" "${COUNTS[@]}" >"$OUT" 2>&1 &
DRIVER=$!
ROWS=()
for ((round = 1; round <= 2 * PAIRS * ${#COUNTS[@]}; round++)); do
  await measuring "$round"
  read -r _ mode folders _ <<<"$(grep '^measuring' "$OUT" | sed -n "${round}p")"
  if [ "$mode" = rubrant-classic ]; then pattern='^[A-Z]:.*\\rubrant-classic\.exe'; else pattern='^[A-Z]:.*\\rubrant-classic-idle-bare\.exe'; fi
  program="$(prefix_pids "$pattern")"
  [ "$(wc -w <<<"$program")" -eq 1 ] || { echo "round $round: not one $mode process: '$program'" >&2; exit 1; }
  shared="$(shared_pids)"
  [ "$(wc -w <<<"$shared")" -eq 2 ] || { echo "round $round: wineserver and shell not found: '$shared'" >&2; exit 1; }
  p0="$(run_ns $program)"; s0="$(run_ns $shared)"; t0="$(date +%s.%N)"
  [ -z "${BENCH_DEBUG:-}" ] || for p in $program $shared; do echo "round $round: $p $(cat /proc/$p/comm) $(ls /proc/$p/task | wc -l) threads $(run_ns $p) ns" >&2; done
  ack
  await done "$round"
  p1="$(run_ns $program)"; s1="$(run_ns $shared)"; t1="$(date +%s.%N)"
  [ "$shared" = "$(shared_pids)" ] ||
    { echo "round $round: the wineserver or the shell changed while measured" >&2; exit 1; }
  private="$(awk '/^RssAnon/ { print $2 }' /proc/"$program"/status)"
  ack
  ROWS+=("${folders#folders=} $mode $((p1 - p0)) $((s1 - s0)) $(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }') $private")
done
await finished 1
wait "$DRIVER"

printf '%s\n' "${ROWS[@]}" | awk '
  function median(list, n,   i, j, t) {
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (list[j] < list[i]) { t = list[i]; list[i] = list[j]; list[j] = t }
    return n % 2 ? list[(n + 1) / 2] : (list[n / 2] + list[n / 2 + 1]) / 2
  }
  {
    rate = ($3 + $4) / 1e9 / $5
    printf "%2d folders, %-15s: %.3f s CPU in %.1f s (program %.3f, wineserver and shell %.3f) = %.3f%% of a core, private %.1f MB\n",
           $1, $2, ($3 + $4) / 1e9, $5, $3 / 1e9, $4 / 1e9, 100 * rate, $6 / 1024
    if ($2 == "rubrant-classic") { pending[$1] = rate; own[$1] = $3 / $5; mem[$1] = $6 }
    else { n[$1]++; ratio[$1, n[$1]] = pending[$1] / rate; alone[$1, n[$1]] = own[$1] / ($3 / $5); floormem[$1] = $6; counts[$1] = 1 }
  }
  END {
    for (c in counts) {
      delete list; text = ""
      for (i = 1; i <= n[c]; i++) { list[i] = ratio[c, i]; text = text (i > 1 ? ", " : "") sprintf("%.2f", ratio[c, i]) }
      printf "%2d folders: CPU rubrant-classic / floor per pair %s; median %.2f (goal <= 1.5)\n", c, text, median(list, n[c])
      for (i = 1; i <= n[c]; i++) list[i] = alone[c, i]
      printf "%2d folders: the program processes alone, median %.2f; private bytes %.1f MB against %.1f MB = %.2f (goal <= 1.5)\n",
             c, median(list, n[c]), mem[c] / 1024, floormem[c] / 1024, mem[c] / floormem[c]
    }
  }'
