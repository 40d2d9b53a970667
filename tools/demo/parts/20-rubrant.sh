# Segment: Rubrant titles two simulated hosts from their statuses, hands an item to the companion
# program on the key "y" and gives both windows their own titles back at exit.
# Sourced by demo.sh with BIN_DIR and DEMO_DIR.
BIN_DIR="$1"; DEMO_DIR="$2"
HOST_A="$DEMO_DIR/rubrant-a"; HOST_B="$DEMO_DIR/rubrant-b"
mkdir -p "$HOST_A" "$HOST_B"
cp "$BIN_DIR/Velarix.exe" "$HOST_A/Velarix.exe"
rm -f "$HOST_A/Velarix.log"
printf 'notes\n' >"$HOST_A/notes.txt"
NOTES_W="$(winepath -w "$HOST_A/notes.txt" 2>/dev/null)"

sim_start a "$HOST_A" --quiet
sim_start b "$HOST_B" --quiet
demo_start rubrant "$BIN_DIR/Rubrant.exe"
RUBRANT_PID=$DEMO_LAST_PID

sim_send a "status file=\"$NOTES_W\""
sim_wait a '^title-set .*notes\.txt' 20 || return 1
demo_say demo "host a: ${DEMO_LINE#title-set }"
sim_send b 'status screen=v file="C:\work\My Notes\plan.txt"'
sim_wait b '^title-set .*\[view\]' 10 || return 1
demo_say demo "host b, viewer: ${DEMO_LINE#title-set }"
sim_send b 'status screen=s'
sim_wait b '^title-set .*\[stat\]' 10 || return 1
demo_say demo "host b, statistics: ${DEMO_LINE#title-set }"
sim_send b 'settitle Quandrel v3.70'
sim_wait b '^title-set .*\[stat\]' 10 || return 1
demo_say demo "host b wrote its own title; Rubrant put back: ${DEMO_LINE#title-set }"

sim_send a 'key y'
demo_wait_until 10 "Velarix.log" test -s "$HOST_A/Velarix.log" || return 1
demo_say demo "key y on host a: Velarix.exe was started with $(head -n 1 "$HOST_A/Velarix.log")"

demo_say demo "a right click on the tray icon opens the menu; Exit is chosen"
demo_tray_exit 'rubrant\.exe' "Rubrant's tray menu" || return 1
sim_wait a '^title-set Quandrel v3\.70$' 15 || return 1
demo_say demo "host a restored: ${DEMO_LINE#title-set }"
sim_wait b '^title-set Quandrel v3\.70$' 15 || return 1
demo_say demo "host b restored: ${DEMO_LINE#title-set }"
demo_wait_until 15 "Rubrant to end" bash -c "! kill -0 $RUBRANT_PID 2>/dev/null"
sim_stop a
sim_stop b
