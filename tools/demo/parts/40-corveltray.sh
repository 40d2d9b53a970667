# Segment: Corveltray runs the sample scripts of both languages for a simulated host: statuses reach
# their onUpdate, an Alt key reaches a VBScript onKeyPress, and built-in and script command lines are answered.
# A script is then edited while Corveltray runs, and the same command line gets the new version's answer.
# Sourced by demo.sh with BIN_DIR and DEMO_DIR.
BIN_DIR="$1"; DEMO_DIR="$2"
ROOT_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
APP_DIR="$DEMO_DIR/corveltray"; HOST_DIR="$DEMO_DIR/corveltray-host"
rm -rf "$APP_DIR"; mkdir -p "$APP_DIR/Scripts" "$HOST_DIR"
cp "$BIN_DIR/Corveltray.exe" "$BIN_DIR/vespcom.dll" "$APP_DIR/"
cp "$ROOT_DIR"/dist/Samples/Scripts/*.js "$ROOT_DIR"/dist/Samples/Scripts/*.vbs "$APP_DIR/Scripts/"
# A script of the demo's own: its key handler leaves a line in a file the demo can show.
printf '%s\r\n' \
  'Script.RegisterKey Asc("K"), True' \
  'Sub onKeyPress(key, alt)' \
  '    Set stream = FSO.OpenTextFile(Script.Filename & ".log", 8, True)' \
  '    stream.WriteLine "onKeyPress " & key & " alt=" & alt & " on " & vesp.NewFilename' \
  '    stream.Close' \
  'End Sub' >"$APP_DIR/Scripts/zz-keys.vbs"
# The script the demo edits while Corveltray runs: "sanswer" answers with its number (0 gives 't').
answer_script() {   # NUMBER
  printf '%s\r\n' \
    '// Edited by the demo while Corveltray runs: the new version answers without a restart.' \
    'Script.RegisterCommand("answer");' \
    "function onAssist(line) { return $1; }" >"$APP_DIR/Scripts/zz-answer.js"
}
answer_script 0
printf 'a note\r\n' >"$HOST_DIR/notes.txt"
NOTES_W="$(winepath -w "$HOST_DIR/notes.txt" 2>/dev/null)"
demo_say demo "Corveltray with the sample scripts: $(cd "$APP_DIR/Scripts" && echo *)"

sim_start tray "$HOST_DIR" --quiet
demo_start corveltray "$APP_DIR/Corveltray.exe"
sim_first_reply tray 'seval JScript 6*7' || return 1
demo_say demo "eval JScript 6*7 answered: ${DEMO_LINE#reply }"

ask() {   # TEXT: one assist command and its reply
  sim_send tray "assist \"$1\" timeout=5000"
  sim_wait tray '^reply ' 15 || return 1
  demo_say demo "$1 -> ${DEMO_LINE#reply }"
}
ask 'seval VBScript 2^10' || return 1
ask 'stag . 0' || return 1
sim_send tray "status file=\"$NOTES_W\""
sim_wait tray '^wrote ' 10 || return 1
ask 'sext txt' || return 1
ask 'sext doc' || return 1
ask 'sisreadonly' || return 1
ask 'snobody' || return 1
ask 'seval.js File.Name' || return 1
sim_send tray 'altkey K'
sim_wait tray '^wrote ' 10 || return 1
demo_wait_until 10 "the key handler's line" test -s "$APP_DIR/Scripts/zz-keys.vbs.log" || return 1
demo_say demo "Alt-K reached a VBScript key handler: $(tr -d '\r' <"$APP_DIR/Scripts/zz-keys.vbs.log")"

demo_say demo "live reload: zz-answer.js answers 0 ('t'), the demo saves a version that answers 1 ('u')"
ask 'sanswer' || return 1
ANSWER_BEFORE="${DEMO_LINE#reply }"
answer_script 1
# The reload follows the save within about a second: the command is asked again until the new answer comes.
_new_answer() {
  sim_send tray 'assist "sanswer" timeout=5000'
  sim_wait tray '^reply ' 15 && [[ "$DEMO_LINE" == 'reply code=u'* ]]
}
demo_wait_until 60 "the edited script's answer" _new_answer || return 1
demo_say demo "sanswer before the edit -> $ANSWER_BEFORE; after it, without a restart -> ${DEMO_LINE#reply }"
# The log file's lines without their time stamps: the reload, and the answer of each version.
_log() { grep -a -E "$@" "$APP_DIR/Corveltray.log" | cut -c25- | tr -d '\r'; }
demo_say demo "Corveltray.log: $(_log 'zz-answer\.js: answer' | head -n 1)"
demo_say demo "Corveltray.log: $(_log -A1 'Reloading zz-answer\.js' | paste -sd ' ')"
demo_say demo "Corveltray.log: $(_log 'zz-answer\.js: answer' | tail -n 1)"

demo_say demo "a right click on the tray icon opens the menu; Exit is chosen"
# Exit is the last item, below Pause, Open log, Open Scripts folder and Start with Windows.
demo_tray_exit 'corveltray\.exe' "Corveltray's tray menu" || return 1
demo_wait_until 15 "Corveltray to end" bash -c "! kill -0 $DEMO_LAST_PID 2>/dev/null" || return 1
sim_stop tray
