# Segment: Orbinet answers "eval" assist commands of both languages itself, hands other commands to its
# scripts' onAssist in listing order, and shows its window. Sourced by demo.sh with BIN_DIR and DEMO_DIR.
BIN_DIR="$1"; DEMO_DIR="$2"
APP_DIR="$DEMO_DIR/orbinet"
rm -rf "$APP_DIR"; mkdir -p "$APP_DIR/Scripts"
cp "$BIN_DIR/Orbinet.exe" "$BIN_DIR/vespcom.dll" "$APP_DIR/"
TRACE_W="$(winepath -w "$APP_DIR/trace.txt" 2>/dev/null | sed 's/\\/\\\\/g')"
cat >"$APP_DIR/Scripts/1-notes.js" <<JS
// Asked first: notes every command and leaves the answer to the next script.
function onAssist(vesp) {
    var trace = new ActiveXObject("Scripting.FileSystemObject").OpenTextFile("$TRACE_W", 8, true);
    trace.WriteLine("1-notes.js onAssist: " + vesp.AssistCommand + " -> null");
    trace.Close();  // the file is opened unshared
    WriteLine("noted: " + vesp.AssistCommand);
    return null;
}
function onUpdate(vesp) { WriteLine("now at " + vesp.NewFilename); }
JS
TRACE_VB="$(winepath -w "$APP_DIR/trace.txt" 2>/dev/null)"
cat >"$APP_DIR/Scripts/2-tagger.vbs" <<VBS
' Asked when the first script gave nothing: says true for "tag" commands.
Function onAssist(vesp)
    Dim trace : Set trace = CreateObject("Scripting.FileSystemObject").OpenTextFile("$TRACE_VB", 8, True)
    onAssist = (Left(vesp.AssistCommand, 4) = "tag ")
    trace.WriteLine "2-tagger.vbs onAssist: " & vesp.AssistCommand & " -> " & onAssist
    trace.Close
    WriteLine "tagged " & vesp.NewFilename & ": " & onAssist
End Function
VBS
demo_say demo "Orbinet's scripts: $(ls "$APP_DIR/Scripts" | tr '\n' ' ')"

sim_start host "$DEMO_DIR" --quiet
demo_start orbinet "$APP_DIR/Orbinet.exe"
sim_send host 'status file=C:\work\projects\readme.txt'
sim_wait host '^wrote ' 10 || return 1

sim_first_reply host 'eval JScript 6*7' 1500 || return 1
demo_say demo "'eval JScript 6*7' answered by Orbinet itself: ${DEMO_LINE}"
for command in "eval VBScript Len(\"Quandrel\") = 8" "eval VBScript 1=2"; do
  sim_send host "assist \"${command//\"/\"\"}\" timeout=5000"
  sim_wait host '^reply ' 10 || return 1
  demo_say demo "'$command' answered by Orbinet itself: ${DEMO_LINE}"
done
sim_send host 'assist "tag readme.txt" timeout=10000'
sim_wait host '^reply ' 15 || return 1
demo_say demo "'tag readme.txt' answered by the scripts: ${DEMO_LINE}"
demo_wait_until 10 "the scripts' trace" bash -c "[ \$(grep -c onAssist '$APP_DIR/trace.txt' 2>/dev/null) -ge 2 ]" || return 1
demo_say demo "the scripts were asked in listing order:"
sed 's/\r$//; s/^/    /' "$APP_DIR/trace.txt"

_orbinet_window() { ORBINET_WINDOW="$(xdotool search --onlyvisible --name '^Quandrel Script Host Yarv$' 2>/dev/null | head -n 1)"; [ -n "$ORBINET_WINDOW" ]; }
demo_wait_until 10 "Orbinet's window" _orbinet_window || return 1
eval "$(xdotool getwindowgeometry --shell "$ORBINET_WINDOW" | sed 's/^/WIN_/')"
demo_say demo "Orbinet's window \"Quandrel Script Host Yarv\" is on screen, ${WIN_WIDTH}x${WIN_HEIGHT}, always on top"
# A click on the first script shows its output in the console.
xdotool mousemove --window "$ORBINET_WINDOW" 40 77 click 1
sleep 0.5
if command -v import >/dev/null; then
  import -window root -crop "${WIN_WIDTH}x${WIN_HEIGHT}+${WIN_X}+${WIN_Y}" "$DEMO_DIR/orbinet.png" 2>/dev/null &&
    demo_say demo "screenshot: $DEMO_DIR/orbinet.png"
fi
demo_stop "$DEMO_LAST_PID"
sim_stop host
