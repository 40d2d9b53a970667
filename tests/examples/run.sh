#!/usr/bin/env bash
# The README's by-hand examples ("Running one program under Wine by hand"), run as written from the
# repository's root: each command line is taken from the README itself, the simulator gets its input
# through a pipe as if typed, and the output must show what the README says it shows. CI runs it after
# ./run test (it starts ./run itself, so it runs outside of another ./run).
#   tests/examples/run.sh
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$ROOT"
WORK="$(mktemp -d)"
PID=""
# The simulator writes vesp.dat beside its exe; the bin folder's tests want none there.
STATUS_FILE="$ROOT/build/win64/bin/vesp.dat"
[ -e "$STATUS_FILE" ] && KEEP_STATUS=1 || KEEP_STATUS=0
finish() {
  [ "$KEEP_STATUS" = 1 ] || rm -f "$STATUS_FILE"
  # The example's own process group, by the id of the process started for it.
  if [ -n "$PID" ]; then kill -- -"$PID" 2>/dev/null || true; wait "$PID" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap finish EXIT

say() { printf '[examples] %s\n' "$*" >&2; }

# The shell lines of the README's block of by-hand examples.
readme_examples() {
  awk '/^### Running one program under Wine by hand/ { section = 1; next }
       section && /^```sh/ { block = 1; next }
       block && /^```/ { exit }
       block { print }' README.md
}

PASSED=0 FAILED=0
# Runs the README line that begins with START, typing INPUT (again every few seconds, since a host's
# first status may be only the assistant's starting point) until the output has a line matching ERE,
# then "quit" when INPUT is not empty; the command must end by itself with exit code 0.
example() {   # START INPUT ERE
  local start="$1" input="$2" pattern="$3" line="" candidate
  while IFS= read -r candidate; do
    [[ "$candidate" == "$start"* ]] && { line="$candidate"; break; }
  done < <(readme_examples)
  if [ -z "$line" ]; then say "FAIL: the README has no example beginning with: $start"; FAILED=$((FAILED + 1)); return; fi
  say "running: $line"
  local fifo="$WORK/in" out="$WORK/out" fd
  rm -f "$fifo"; mkfifo "$fifo"; : >"$out"
  exec {fd}<>"$fifo"
  setsid bash -c "$line" <"$fifo" >"$out" 2>&1 &
  PID=$!
  local end=$((SECONDS + 180)) next=0 ok=0
  while [ $SECONDS -lt $end ]; do
    if grep -q -E -- "$pattern" "$out"; then ok=1; break; fi
    kill -0 "$PID" 2>/dev/null || break
    if [ -n "$input" ] && [ $SECONDS -ge $next ] && grep -q '^ready ' "$out"; then
      printf '%s\n' "$input" >&"$fd"; next=$((SECONDS + 3))
    fi
    sleep 0.2
  done
  [ -n "$input" ] && { printf 'quit\n' >&"$fd" 2>/dev/null || true; }
  local rc=0 i
  for i in $(seq 1 300); do kill -0 "$PID" 2>/dev/null || break; sleep 0.2; done
  if kill -0 "$PID" 2>/dev/null; then rc=124; kill -- -"$PID" 2>/dev/null || true; fi
  wait "$PID" 2>/dev/null || rc=$?
  PID=""
  exec {fd}>&-
  if [ $ok = 1 ] && [ $rc = 0 ]; then
    say "pass: $start"; PASSED=$((PASSED + 1))
  else
    say "FAIL: $start (output has $pattern: $([ $ok = 1 ] && echo yes || echo no), exit code $rc); its output:"
    sed 's/^/    /' "$out" >&2
    FAILED=$((FAILED + 1))
  fi
}

example './run wine vesptool.exe --help' '' 'decode'
example './run wine QDL.EXE' 'status screen=v file=C:\windows\win.ini' '^wrote seq=[0-9]+ cmd=@ screen=v file=C:\\windows\\win\.ini'
example "./run env bash -c 'wine build/win64/bin/Rubrant.exe" 'status file=C:\windows\win.ini' \
  '^title-set C:\\windows\\win\.ini  - Quandrel v3\.70'
example "./run env bash -c 'wine build/win64/bin/Corveltray.exe" 'assist "seval JScript 6*7"' '^reply code=s text=42'
echo "$PASSED passed, $FAILED failed"
[ "$FAILED" -eq 0 ]
