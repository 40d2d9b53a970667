# Segment: rubrant-classic titles a host window from its formats, follows the window's show state and gives
# the window its own title back at exit. Sourced by demo.sh with BIN_DIR and DEMO_DIR.
BIN_DIR="$1"; DEMO_DIR="$2"
APP_DIR="$DEMO_DIR/classic"
mkdir -p "$APP_DIR"
cp "$BIN_DIR/rubrant-classic.exe" "$APP_DIR/rubrant-classic.exe"
HOST_DIR_W="$(winepath -w "$DEMO_DIR" 2>/dev/null)"
cat >"$APP_DIR/rubrant-classic.ini" <<INI
[General]
Interval=200
[Formatting]
Normal=%folder#1%\\%item@20% [%screen%]
Maximized=%fullpath% (maximized)
Minimized=%item%
[Paths]
$HOST_DIR_W
INI
demo_say demo "rubrant-classic tracks $HOST_DIR_W with these formats:"
sed -n '/Formatting/,/Paths/p' "$APP_DIR/rubrant-classic.ini" | sed '/^\[/d; s/^/    /'

sim_start host "$DEMO_DIR" --quiet
demo_start classic "$APP_DIR/rubrant-classic.exe"
sim_wait host '^title-set ' 20 || return 1
demo_say demo "the host's own status gives the first title: ${DEMO_LINE#title-set }"

sim_send host 'status file=C:\work\projects\readme.txt'
sim_wait host '^title-set .*readme' 10 || return 1
demo_say demo "title: ${DEMO_LINE#title-set }"
sim_send host 'status screen=v file="C:\work\My Notes\a-rather-long-file-name.txt"'
sim_wait host '^title-set .*Viewer' 10 || return 1
demo_say demo "title (item cut to 20 characters, screen shown): ${DEMO_LINE#title-set }"

for state in max min normal; do
  sim_send host "show $state"
  case $state in max) want='maximized';; min) want='\] a-rather';; normal) want='Viewer';; esac
  sim_wait host "^title-set .*$want" 10 || return 1
  demo_say demo "after 'show $state', with no new status: ${DEMO_LINE#title-set }"
done

demo_say demo "the tray icon is clicked and Exit is chosen from its menu"
demo_tray_exit 'rubrant-classic\.exe' "rubrant-classic's tray menu" || return 1
sim_wait host '^title-set Quandrel v3\.70$' 15 || return 1
demo_say demo "title restored: ${DEMO_LINE#title-set }"
demo_wait_until 15 "rubrant-classic to end" bash -c "! kill -0 $DEMO_LAST_PID 2>/dev/null"
sim_stop host
