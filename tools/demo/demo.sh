#!/usr/bin/env bash
# The demo: a simulated Quandrel plays a short session, then every segment in parts/ (one per
# program, in name order) shows its program serving the host. Called by "./run demo" with the
# Wine environment set up; BIN_DIR is the folder of the built exes.
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: demo.sh BIN_DIR" >&2; exit 2; }
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=lib.sh
source "$HERE/lib.sh"
demo_init "$1"
trap 'demo_cleanup' EXIT
trap 'demo_cleanup; exit 130' INT TERM

demo_say demo "host folder $DEMO_DIR"
cp "$BIN_DIR/QDL.EXE" "$DEMO_DIR/QDL.EXE"
[ -f "$BIN_DIR/Velarix.exe" ] && cp "$BIN_DIR/Velarix.exe" "$DEMO_DIR/Velarix.exe"

demo_say demo "a simulated Quandrel starts and publishes a few statuses"
sim_start host "$DEMO_DIR"
sim_send host 'status file=C:\work\readme.txt'
sim_wait host '^wrote '
sim_send host 'status screen=v file="C:\work\My Notes\plan.txt"'
sim_wait host '^wrote '
sim_send host 'key y'
sim_wait host '^wrote '
demo_say demo "an assist command; no assistant runs yet, so it times out"
sim_send host 'assist seval JScript 1+1 timeout=1000'
sim_wait host '^reply ' 15
sim_send host 'title'
sim_wait host '^title '
sim_stop host

failed=()
for part in "$HERE"/parts/*.sh; do
  [ -e "$part" ] || continue
  demo_say demo "--- segment $(basename "$part")"
  # A subshell of its own: a failing segment ends only itself; its processes are ended after it.
  if ( set -euo pipefail; source "$part" "$BIN_DIR" "$DEMO_DIR" ); then
    demo_say demo "--- segment $(basename "$part") done"
  else
    demo_say demo "--- segment $(basename "$part") FAILED"
    failed+=("$(basename "$part")")
  fi
  demo_cleanup
done

if [ ${#failed[@]} -gt 0 ]; then
  demo_say demo "failed segments: ${failed[*]}"
  exit 1
fi
demo_say demo "done"
