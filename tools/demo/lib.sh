# Helpers for the demo and its segments (tools/demo/parts/*.sh). Source it; needs bash.
# Every process started here is recorded by process id in "$DEMO_RUN/pids" and ended by demo_cleanup,
# also from the subshells that segments run in.
#
#   demo_say WHO TEXT...            print "[WHO] TEXT"
#   sim_start NAME FOLDER [ARGS]    start FOLDER/QDL.EXE with a fifo for its stdin; waits for "ready"
#                                   (sets SIM_<NAME>_PID, SIM_<NAME>_HWND, SIM_<NAME>_OUT)
#   sim_send NAME COMMAND...        send one command line
#   sim_wait NAME ERE [SECONDS]     wait (default 10 s) for an output line matching ERE, after the
#                                   last line matched; the line is left in DEMO_LINE
#   sim_first_reply NAME TEXT [MS]  "assist TEXT" again and again until it is answered: the status current
#                                   when an assistant starts is its starting point (reply in DEMO_LINE)
#   sim_stop NAME                   "quit", wait for the exit (kill on time-out)
#   demo_start WHO PROGRAM [ARGS]   start a program in the background (a .exe runs under wine), its
#                                   output prefixed with [WHO]; sets DEMO_LAST_PID
#   demo_stop PID                   end one started process by its id
#   demo_wait_until SECONDS DESCRIPTION COMMAND...   poll COMMAND until it succeeds
#   demo_cleanup                    end every recorded process (run by the demo on exit)

DEMO_WINE="${DEMO_WINE:-$(command -v wine)}"

demo_say() { local who="$1"; shift; printf '[%s] %s\n' "$who" "$*"; }

demo_init() {   # BIN_DIR
  BIN_DIR="$(cd "$1" && pwd)"
  DEMO_DIR="$(cd "$BIN_DIR/.." && pwd)/demo"
  mkdir -p "$DEMO_DIR"
  DEMO_RUN="$DEMO_DIR/.run"
  rm -rf "$DEMO_RUN"; mkdir -p "$DEMO_RUN"; : >"$DEMO_RUN/pids"
  export BIN_DIR DEMO_DIR DEMO_RUN DEMO_WINE
}

demo_record() { echo "$1" >>"$DEMO_RUN/pids"; }

demo_stop() {   # PID
  local pid="$1" i
  kill -0 "$pid" 2>/dev/null || return 0
  kill "$pid" 2>/dev/null || true
  for i in $(seq 1 30); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
  kill -9 "$pid" 2>/dev/null || true
}

demo_cleanup() {
  [ -n "${DEMO_RUN:-}" ] && [ -f "$DEMO_RUN/pids" ] || return 0
  local pid
  # Newest first: followers end with the programs they follow.
  for pid in $(tac "$DEMO_RUN/pids"); do demo_stop "$pid"; done
  : >"$DEMO_RUN/pids"
}

demo_wait_until() {   # SECONDS DESCRIPTION COMMAND...
  local seconds="$1" what="$2"; shift 2
  local end=$((SECONDS + seconds))
  until "$@"; do
    if [ $SECONDS -ge $end ]; then demo_say demo "timed out after ${seconds}s waiting for $what"; return 1; fi
    sleep 0.1
  done
}

demo_follow() {   # WHO FILE PID: print the file's lines with a prefix while PID runs
  tail -n +1 -f --pid="$3" "$2" 2>/dev/null | sed -u "s/^/[$1] /" &
  demo_record $!
}

demo_start() {   # WHO PROGRAM [ARGS]
  local who="$1" prog="$2"; shift 2
  local out="$DEMO_RUN/$who.$$.$RANDOM.out"
  : >"$out"
  if [[ "$prog" == *.exe || "$prog" == *.EXE ]]; then
    "$DEMO_WINE" "$prog" "$@" </dev/null >"$out" 2>&1 &
  else
    "$prog" "$@" </dev/null >"$out" 2>&1 &
  fi
  DEMO_LAST_PID=$!
  demo_record "$DEMO_LAST_PID"
  demo_follow "$who" "$out" "$DEMO_LAST_PID"
}

sim_var() { printf 'SIM_%s_%s' "${1//[^A-Za-z0-9_]/_}" "$2"; }

sim_start() {   # NAME FOLDER [ARGS]
  local name="$1" folder="$2"; shift 2
  [ -f "$folder/QDL.EXE" ] || cp "$BIN_DIR/QDL.EXE" "$folder/QDL.EXE"
  local fifo="$DEMO_RUN/$name.in" out="$DEMO_RUN/$name.out" fd
  rm -f "$fifo"; mkfifo "$fifo"; : >"$out"
  # Held open read-write, so neither side blocks on open and input ends only with sim_stop.
  exec {fd}<>"$fifo"
  "$DEMO_WINE" "$folder/QDL.EXE" "$@" <"$fifo" >"$out" 2>/dev/null &
  local pid=$!
  demo_record "$pid"
  printf -v "$(sim_var "$name" PID)" '%s' "$pid"
  printf -v "$(sim_var "$name" FD)" '%s' "$fd"
  printf -v "$(sim_var "$name" OUT)" '%s' "$out"
  printf -v "$(sim_var "$name" SEEN)" '%s' 0
  demo_follow "$name" "$out" "$pid"
  sim_wait "$name" '^ready ' 20 || return 1
  local hwnd="${DEMO_LINE#* hwnd=}"; hwnd="${hwnd%% *}"
  printf -v "$(sim_var "$name" HWND)" '%s' "$hwnd"
}

sim_send() {   # NAME COMMAND...
  local name="$1"; shift
  local fdvar; fdvar="$(sim_var "$name" FD)"
  demo_say demo "> $name: $*"
  printf '%s\n' "$*" >&"${!fdvar}"
}

sim_wait() {   # NAME ERE [SECONDS]
  local name="$1" pattern="$2" seconds="${3:-10}"
  local outvar seenvar; outvar="$(sim_var "$name" OUT)"; seenvar="$(sim_var "$name" SEEN)"
  local end=$((SECONDS + seconds)) hit
  while true; do
    hit="$(tail -n +"$((${!seenvar} + 1))" "${!outvar}" | grep -n -m1 -E -- "$pattern" || true)"
    if [ -n "$hit" ]; then
      printf -v "$seenvar" '%s' "$((${!seenvar} + ${hit%%:*}))"
      DEMO_LINE="${hit#*:}"
      DEMO_LINE="${DEMO_LINE%$'\r'}"
      return 0
    fi
    if [ $SECONDS -ge $end ]; then demo_say demo "timed out after ${seconds}s waiting for $name: $pattern"; return 1; fi
    sleep 0.1
  done
}

sim_first_reply() {   # NAME TEXT [MS]
  local name="$1" text="$2" ms="${3:-1000}" attempt
  for attempt in $(seq 1 20); do
    sim_send "$name" "assist \"${text//\"/\"\"}\" timeout=$ms"
    sim_wait "$name" '^reply ' 15 || return 1
    [ "$DEMO_LINE" != "reply timeout" ] && return 0
  done
  demo_say demo "no answer to \"$text\""
  return 1
}

sim_stop() {   # NAME
  local name="$1"
  local pidvar fdvar; pidvar="$(sim_var "$name" PID)"; fdvar="$(sim_var "$name" FD)"
  local pid="${!pidvar}" i
  if kill -0 "$pid" 2>/dev/null; then
    printf 'quit\n' >&"${!fdvar}" 2>/dev/null || true
    for i in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  fi
  demo_stop "$pid"
  eval "exec ${!fdvar}>&-" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

# Opens a program's tray menu: right-clicks the first icon of the "Wine System Tray" window (the
# segment's program has the only icon) and waits for the menu, left in DEMO_MENU.
# PROGRAM_CLASS is the X class of the program's windows, e.g. 'rubrant\.exe'.
demo_tray_menu() {   # PROGRAM_CLASS DESCRIPTION
  local class="$1" what="$2" attempt
  _demo_tray() { DEMO_TRAY="$(xdotool search --onlyvisible --name '^Wine System Tray$' 2>/dev/null | head -n 1)"; [ -n "$DEMO_TRAY" ]; }
  # A program's only visible window is its open menu.
  _demo_menu() { DEMO_MENU="$(xdotool search --onlyvisible --class "^$class\$" 2>/dev/null | head -n 1)"; [ -n "$DEMO_MENU" ]; }
  demo_wait_until 20 "the Wine System Tray window" _demo_tray || return 1
  # The icons sit in the bottom row of the tray window, below its caption, 20 pixels a cell.
  eval "$(xdotool getwindowgeometry --shell "$DEMO_TRAY" | sed 's/^/TRAY_/')"
  DEMO_MENU=""
  for attempt in 1 2 3; do
    xdotool windowraise "$DEMO_TRAY"   # host windows may open over it
    xdotool mousemove --window "$DEMO_TRAY" 12 $((TRAY_HEIGHT - 11)) click 3
    demo_wait_until 5 "$what" _demo_menu && break
  done
  [ -n "$DEMO_MENU" ]
}

# Chooses Exit from a program's tray menu (see demo_tray_menu).
demo_tray_exit() {   # PROGRAM_CLASS DESCRIPTION [ITEM COUNT]
  demo_tray_menu "$1" "$2" && demo_menu_exit "${@:3}"
}

demo_menu_exit() {   # [ITEM COUNT]: chooses Exit from the open menu DEMO_MENU
  eval "$(xdotool getwindowgeometry --shell "$DEMO_MENU" | sed 's/^/MENU_/')"
  if [ $# -eq 2 ]; then
    # Exit is item ITEM (from 1) of COUNT items of one height: the middle of its row.
    xdotool mousemove --window "$DEMO_MENU" $((MENU_WIDTH / 2)) $((MENU_HEIGHT * (2 * $1 - 1) / (2 * $2))) click 1
  else
    # "E&xit" is the last item, just above the menu's bottom edge whatever height the font gives it.
    xdotool mousemove --window "$DEMO_MENU" $((MENU_WIDTH / 2)) $((MENU_HEIGHT - 12)) click 1
  fi
}
