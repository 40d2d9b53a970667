#!/usr/bin/env bash
# Runs a Windows test program under Wine for CTest.
# A crash inside the Windows program ends it with an exit code (5); a signal that kills the Wine
# loader itself is Wine failing under load, not the program: such a run is repeated once.
"${QUAND_WINE:-wine}" "$@"
rc=$?
if [ $rc -gt 128 ] && [ $rc -lt 160 ]; then
  echo "[wine-run] the Wine loader died with signal $((rc - 128)); running once more" >&2
  "${QUAND_WINE:-wine}" "$@"
  rc=$?
fi
exit $rc
