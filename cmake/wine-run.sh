#!/usr/bin/env bash
# Runs a Windows test program under Wine for CTest.
# A crash inside the Windows program ends it with an exit code (5). Two failures are Wine's own,
# seen under load, not the program's: a signal that kills the Wine loader, and a start that Wine
# refuses before the program runs ("Application could not be started ..."). Such a run is repeated once.
# Wine's launcher prints its refusal on standard output, so both streams are kept for the check.
# A case marked QUAND_AT_HIGH_DPI runs in the prefix whose screen is at 144 dpi, one marked
# QUAND_OWN_TRAY in the prefix whose notification area serves those cases alone (both made by ./run).
use_prefix() {   # PREFIX WHAT
  if [ -z "$1" ]; then
    echo "[wine-run] no $2 prefix: run the tests through ./run test or ./run env" >&2
    exit 1
  fi
  export WINEPREFIX="$1"
}
[ -z "${QUAND_AT_HIGH_DPI:-}" ] || use_prefix "${QUAND_HIGH_DPI_PREFIX:-}" high-DPI
[ -z "${QUAND_OWN_TRAY:-}" ] || use_prefix "${QUAND_OWN_TRAY_PREFIX:-}" own-tray
out="$(mktemp)"
err="$(mktemp)"
trap 'rm -f "$out" "$err"' EXIT
run() {
  "${QUAND_WINE:-wine}" "$@" >"$out" 2>"$err"
  rc=$?
  cat "$out"
  cat "$err" >&2
}
run "$@"
if [ $rc -gt 128 ] && [ $rc -lt 160 ]; then
  echo "[wine-run] the Wine loader died with signal $((rc - 128)); running once more" >&2
  run "$@"
elif [ $rc -ne 0 ] && grep -q '^Application could not be started' "$out" "$err"; then
  echo "[wine-run] Wine did not start the program; running once more" >&2
  run "$@"
fi
exit $rc
