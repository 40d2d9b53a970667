#!/usr/bin/env bash
# Takes the README's screenshots again: "./run screenshots" (which builds, sets up the prefix and
# the display) calls it with the bin folder and docs/. The programs run from folders of the prefix's
# drive C: (C:\Quand, the host simulator in C:\Quandrel), so no build folder shows in the pictures.
#   take.sh BIN_DIR DOCS_DIR
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROOT="$(cd "$HERE/../.." && pwd)"
BIN="$(cd "$1" && pwd)" DOCS="$(cd "$2" && pwd)"
# shellcheck source=../demo/lib.sh
source "$ROOT/tools/demo/lib.sh"
APP="$WINEPREFIX/drive_c/Quand" HOSTDIR="$WINEPREFIX/drive_c/Quandrel"
rm -rf "$APP" "$HOSTDIR"; mkdir -p "$APP/Scripts" "$HOSTDIR"
cp "$BIN"/{Rubrant.exe,Corvel.exe,Orbinet.exe,vespcom.dll} "$APP/"
cp "$BIN/QDL.EXE" "$HOSTDIR/"
printf 'A file to show.\n' >"$HOSTDIR/notes.txt"
BIN_DIR="$BIN" DEMO_DIR="$HOSTDIR" DEMO_RUN="$(mktemp -d)"; : >"$DEMO_RUN/pids"
trap 'demo_cleanup; rm -rf "$DEMO_RUN"' EXIT

window_of() {   # X-CLASS-ERE: the first visible window of that class, in WINDOW
  WINDOW="$(xdotool search --onlyvisible --class "$1" 2>/dev/null | head -n 1)"; [ -n "$WINDOW" ]
}
shoot() {   # WINDOW FILE
  import -window "$1" "$DOCS/$2"
  demo_say screenshots "wrote docs/$2 ($(identify -format '%wx%h' "$DOCS/$2"))"
}

# A host window titled by Rubrant, showing a file in its viewer.
sim_start host "$HOSTDIR"
demo_start rubrant "$APP/Rubrant.exe"; rubrant=$DEMO_LAST_PID
title_set() { sim_send host 'status screen=v file=C:\Quandrel\notes.txt'; sim_wait host '^title-set .*notes\.txt' 3; }
demo_wait_until 60 "Rubrant's title" title_set
window_of '^qdl\.exe$' && shoot "$WINDOW" rubrant-host-title.png
demo_stop "$rubrant"

# Corvel with the samples, after two assist commands.
cp "$ROOT"/dist/Samples/Scripts/*.js "$ROOT"/dist/Samples/Scripts/*.vbs "$APP/Scripts/"
demo_start corvel "$APP/Corvel.exe"; corvel=$DEMO_LAST_PID
sim_send host 'status file=C:\Quandrel\notes.txt'
sim_first_reply host 'seval . 6*7'
sim_first_reply host 'sext txt'
demo_wait_until 30 "Corvel's window" window_of '^corvel\.exe$'
shoot "$WINDOW" corvel-window.png
demo_stop "$corvel"

# Orbinet with its own samples, after an assist command.
rm -f "$APP/Scripts/"*; cp "$ROOT"/dist/Samples/Orbinet/* "$APP/Scripts/"
demo_start orbinet "$APP/Orbinet.exe"; orbinet=$DEMO_LAST_PID
sim_send host 'status file=C:\Quandrel\notes.txt'
sim_first_reply host 'ext txt'
demo_wait_until 30 "Orbinet's window" window_of '^orbinet\.exe$'
shoot "$WINDOW" orbinet.png
demo_stop "$orbinet"
sim_stop host
