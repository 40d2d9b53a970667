#!/usr/bin/env bash
# Takes the pictures of the README and docs/*.md again: "./run screenshots" (which builds, sets up the prefix and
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
window_named() {   # NAME-ERE: the first visible window of that title, in WINDOW
  WINDOW="$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)"; [ -n "$WINDOW" ]
}
SHOT="$DEMO_RUN/shot.png" LAST="$DEMO_RUN/last.png"
settled() {   # WINDOW: two grabs alike, so the window has painted what it was raised to show
  cp "$SHOT" "$LAST" 2>/dev/null || true
  import -window "$1" "$SHOT" && cmp -s "$SHOT" "$LAST"
}
shoot() {   # WINDOW FILE
  # With no window manager nothing else brings the window to the top, and a grab shows whatever
  # lies over it.
  xdotool windowraise "$1"
  rm -f "$SHOT" "$LAST"
  demo_wait_until 10 "docs/$2 to settle" settled "$1"
  cp "$SHOT" "$DOCS/$2"
  demo_say screenshots "wrote docs/$2 ($(identify -format '%wx%h' "$DOCS/$2"))"
}

# rubrant-classic's tray menu (first: the tray then shows its icon alone).
cp "$BIN/rubrant-classic.exe" "$APP/"
demo_start classic "$APP/rubrant-classic.exe"; classic=$DEMO_LAST_PID
demo_tray_menu 'rubrant-classic\.exe' "rubrant-classic's tray menu"
shoot "$DEMO_MENU" rubrant-classic-menu.png
demo_menu_exit
demo_wait_until 15 "rubrant-classic to end" bash -c "! kill -0 $classic 2>/dev/null"

# A host window titled by Rubrant, showing a file in its viewer; Rubrant's tray menu and settings.
sim_start host "$HOSTDIR"
demo_start rubrant "$APP/Rubrant.exe"; rubrant=$DEMO_LAST_PID
title_set() { sim_send host 'status screen=v file=C:\Quandrel\notes.txt'; sim_wait host '^title-set .*notes\.txt' 3; }
demo_wait_until 60 "Rubrant's title" title_set
window_of '^qdl\.exe$'; host=$WINDOW
shoot "$host" rubrant-host-title.png
# A double click on the icon opens the settings; their close button shuts them again.
demo_wait_until 20 "the Wine System Tray window" window_named '^Wine System Tray$'; tray=$WINDOW
eval "$(xdotool getwindowgeometry --shell "$tray" | sed 's/^/TRAY_/')"
xdotool windowraise "$tray"   # the host window was raised over it for its picture
xdotool mousemove --window "$tray" 12 $((TRAY_HEIGHT - 11)) click --repeat 2 --delay 80 1
demo_wait_until 15 "Rubrant's settings window" window_named '^Captrix settings$'; settings=$WINDOW
shoot "$settings" rubrant-settings.png
eval "$(xdotool getwindowgeometry --shell "$settings" | sed 's/^/SETTINGS_/')"
xdotool mousemove --window "$settings" $((SETTINGS_WIDTH - 12)) 11 click 1
settings_closed() { ! window_named '^Captrix settings$'; }
demo_wait_until 10 "Rubrant's settings to close" settings_closed
# The menu last: nothing closes it but a choice from it (clicks elsewhere reach other processes).
demo_tray_menu 'rubrant\.exe' "Rubrant's tray menu"
shoot "$DEMO_MENU" rubrant-menu.png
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
