# Segment: Corvel runs a JScript and a VBScript file and a library for a simulated host: the window
# shows the scripts, the host's status and the engine's log; an assist command is answered by a
# built-in word and one by a script's command word. A screenshot of the window is left in the demo
# folder; a double click on the tray icon hides the window and the tray menu ends the program.
# Sourced by demo.sh with BIN_DIR and DEMO_DIR.
BIN_DIR="$1"; DEMO_DIR="$2"
HOST_DIR="$DEMO_DIR/corvel-host"; APP_DIR="$DEMO_DIR/corvel"
rm -rf "$APP_DIR"; mkdir -p "$HOST_DIR" "$APP_DIR/Scripts"
cp "$BIN_DIR/Corvel.exe" "$BIN_DIR/vespcom.dll" "$APP_DIR/"
printf '%s\r\n' \
  '// A library: no handlers; scripts loaded after it call it as tools_JScript.shout().' \
  'function shout(text) { return text.toUpperCase() + "!"; }' >"$APP_DIR/Scripts/tools.js"
printf '%s\r\n' \
  '// Every new status: note where the host is.' \
  'function onUpdate(vesp) {' \
  '  WriteLine("now at " + vesp.NewFilename);' \
  '}' >"$APP_DIR/Scripts/update.js"
printf '%s\r\n' \
  "' The host's assist command shello followed by a text comes here." \
  'Script.RegisterCommand "hello"' \
  'Function onAssist(line)' \
  '  onAssist = "Hello from VBScript: " & Mid(line, 7)' \
  'End Function' >"$APP_DIR/Scripts/hello.vbs"
demo_say demo "Corvel's Scripts folder: $(cd "$APP_DIR/Scripts" && echo *)"

sim_start corvel "$HOST_DIR" --quiet
demo_start corvel "$APP_DIR/Corvel.exe"
CORVEL_PID=$DEMO_LAST_PID
_corvel_window() { CORVEL_WINDOW="$(xdotool search --onlyvisible --name '^Script Host Yarv$' 2>/dev/null | head -n 1)"; [ -n "$CORVEL_WINDOW" ]; }
demo_wait_until 30 "Corvel's window" _corvel_window || return 1
demo_say demo "Corvel's window is up"

# Corvel reads the status every 250 ms: a status replaced sooner is never seen, so the demo lets
# each one stand for a moment.
sim_send corvel 'status file="C:\work\My Notes\plan.txt"'
sim_wait corvel '^wrote ' 10 || return 1
sleep 1
sim_send corvel 'assist "seval . 6*7" timeout=10000'
sim_wait corvel '^reply ' 20 || return 1
demo_say demo "the built-in eval answered with a text: ${DEMO_LINE#reply }"
sim_send corvel 'assist "shello demo" timeout=10000'
sim_wait corvel '^reply ' 20 || return 1
demo_say demo "the VBScript command word answered: ${DEMO_LINE#reply code=} (k: done)"
sim_send corvel 'status screen=v file=C:\work\readme.txt'
sim_wait corvel '^wrote ' 10 || return 1
sleep 1

# Select update.js (the fifth row: header "Library", tools.js, header "Scripts", hello.vbs,
# update.js) and open its Output tab, so that the picture shows what the script wrote.
eval "$(xdotool getwindowgeometry --shell "$CORVEL_WINDOW" | sed 's/^/CORVEL_/')"
xdotool mousemove --window "$CORVEL_WINDOW" 60 $((18 + 20 + 30 + 4 * 17 + 8)) click 1
sleep 1
xdotool mousemove --window "$CORVEL_WINDOW" 335 80 click 1
sleep 1
import -window root -crop "${CORVEL_WIDTH}x${CORVEL_HEIGHT}+${CORVEL_X}+${CORVEL_Y}" "$DEMO_DIR/corvel-window.png" 2>/dev/null &&
  demo_say demo "screenshot: $DEMO_DIR/corvel-window.png"

demo_say demo "a double click on the tray icon hides the window"
_demo_tray() { DEMO_TRAY="$(xdotool search --onlyvisible --name '^Wine System Tray$' 2>/dev/null | head -n 1)"; [ -n "$DEMO_TRAY" ]; }
demo_wait_until 20 "the Wine System Tray window" _demo_tray || return 1
eval "$(xdotool getwindowgeometry --shell "$DEMO_TRAY" | sed 's/^/TRAY_/')"
xdotool windowraise "$DEMO_TRAY"
xdotool mousemove --window "$DEMO_TRAY" 12 $((TRAY_HEIGHT - 11)) click --repeat 2 --delay 100 1
demo_wait_until 10 "the window to hide" bash -c '! xdotool search --onlyvisible --name "^Script Host Yarv\$" >/dev/null 2>&1' || return 1
demo_say demo "hidden; Exit is chosen from the tray menu"
demo_tray_exit 'corvel\.exe' "Corvel's tray menu" || return 1
demo_wait_until 15 "Corvel to end" bash -c "! kill -0 $CORVEL_PID 2>/dev/null"
sim_stop corvel
