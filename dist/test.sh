#!/usr/bin/env bash
# Tests of the release artefacts in BUILD/dist, run by "./run dist-test" in a Wine prefix of their
# own, created fresh for the run, with the display and Wine server already up. Only the artefacts are
# used: the zip is unpacked into a new folder, the package is installed; the host simulator, a test
# tool that is not shipped, comes from BUILD/win64/bin.
#   test.sh BUILD ARCH...
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROOT="$(cd "$HERE/.." && pwd)"
BUILD="$1"; shift
[ $# -ge 1 ] || set -- win64 win32
VERSION="$(tr -d ' \r\n' <"$ROOT/VERSION")"
OUT="$BUILD/dist"
WORK="$BUILD/dist-test"
FILES="$HERE/files.txt"
# shellcheck source=../tools/demo/lib.sh
source "$ROOT/tools/demo/lib.sh"
rm -rf "$WORK/run"; mkdir -p "$WORK/run"
BIN_DIR="$BUILD/win64/bin" DEMO_DIR="$WORK" DEMO_RUN="$WORK/run"; : >"$DEMO_RUN/pids"
trap 'demo_cleanup' EXIT

PASSED=0 FAILED=0
pass() { PASSED=$((PASSED + 1)); demo_say pass "$*"; }
fail() { FAILED=$((FAILED + 1)); demo_say FAIL "$*"; }
check() {   # DESCRIPTION COMMAND...: one assertion
  local what="$1"; shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}
shipped() { sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$FILES"; }
shipped_files() { shipped | awk '$1 != "folder"'; }   # KIND PLACE DETAILS per shipped file
shipped_folders() { shipped | awk '$1 == "folder" { print $2 }'; }
components() { shipped | awk '$1 == "component" { print $2, $3 }'; }   # FILE PROGID per component
STRINGS=x86_64-w64-mingw32-strings   # the mingw binutils are there already; plain binutils may not be
# An installer run that hangs fails its check instead of the whole run.
msiexec() { timeout 300 wine msiexec "$@" </dev/null; }
msiexec_refuses() { local rc=0; msiexec "$@" || rc=$?; [ $rc -ne 0 ] && [ $rc -ne 124 ]; }
winenv() { wine cmd /c "echo %$1%" 2>/dev/null | tr -d '\r'; }

LOCAL_APPDATA="$(winepath -u "$(winenv LOCALAPPDATA)")"
START_MENU="$(winepath -u "$(winenv APPDATA)")/Microsoft/Windows/Start Menu/Programs"
INSTALLED="$LOCAL_APPDATA/Programs/Quand"
MENU="$START_MENU/Quand assistants"
HOST="$WORK/host"
mkdir -p "$HOST"; printf 'notes\n' >"$HOST/notes.txt"
NOTES_W="$(winepath -w "$HOST/notes.txt")"

# What the prefix holds where a package may write: files of the program and Start-menu folders, and
# every registry key. A clean uninstall gives the same lists back.
snapshot() {   # NAME
  find "$LOCAL_APPDATA" "$START_MENU" "$WINEPREFIX/drive_c/Program Files" \
       "$WINEPREFIX/drive_c/Program Files (x86)" 2>/dev/null | grep -v -E '^'"$LOCAL_APPDATA"'/(Temp|Microsoft)(/|$)' \
       | sort >"$WORK/$1.files" || true
  local root
  : >"$WORK/$1.keys"
  for root in HKCU HKLM; do
    wine reg export "$root" "$(winepath -w "$WORK/$1.$root.reg")" /y >/dev/null 2>&1
    # Leaving out the installer's own containers, which it creates on first use and keeps, and the
    # display adapters Wine's display driver files when a program first draws.
    iconv -f UTF-16LE -t UTF-8 "$WORK/$1.$root.reg" | tr -d '\r' | grep '^\[' \
      | grep -v -E '^\[HKEY_CURRENT_USER\\Software\\Microsoft\\Installer(\\[A-Za-z]+)?\]$' \
      | grep -v -E '^\[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Video(\\|\])' >>"$WORK/$1.keys"
  done
  sort -o "$WORK/$1.keys" "$WORK/$1.keys"
}

# Rubrant, started from FOLDER, titles a simulated host's window with the host's current file.
check_titles() {   # WHERE FOLDER
  local where="$1" folder="$2" pid
  if ! sim_start host "$HOST" --quiet; then fail "$where: the host simulator starts"; return; fi
  demo_start rubrant "$folder/Rubrant.exe"; pid=$DEMO_LAST_PID
  sim_send host "status file=\"$NOTES_W\""
  check "$where: Rubrant titles the host's window" sim_wait host '^title-set .*notes\.txt' 30
  demo_stop "$pid"
  sim_stop host
}

# The simulated host's assistants asked TEXT; the reply line ("reply code=C text=..." or
# "reply timeout") is left in DEMO_LINE.
ask() {   # TEXT [TIMEOUT-MS]
  sim_send host "assist \"$1\" timeout=${2:-5000}"
  sim_wait host '^reply ' 30
}

# A script host's engine takes the status current when it starts as its starting point, which raises
# nothing: the command goes out again, as a new status, until one is answered or SECONDS pass.
first_reply_is() {   # TEXT ERE SECONDS
  local end=$((SECONDS + $3))
  while [ $SECONDS -lt $end ]; do
    ask "$1" 1000 || return 1
    [ "$DEMO_LINE" = "reply timeout" ] || break
  done
  [[ "$DEMO_LINE" =~ $2 ]]
}

reply_is() {   # TEXT ERE
  ask "$1" && [[ "$DEMO_LINE" =~ $2 ]]
}

# A script host started from FOLDER answers the host's command lines: a word built into the engine
# and, with "samples" (the samples of its script model copied into the Scripts folder beside it), the
# sample ext.js's "ext" on the host's current item, notes.txt.
check_script_host() {   # WHERE FOLDER PROGRAM [samples]
  local where="$1" folder="$2" program="$3" samples="${4:-}" pid
  if ! sim_start host "$HOST" --quiet; then fail "$where: the host simulator starts"; return; fi
  demo_start "${program%.*}" "$folder/$program"; pid=$DEMO_LAST_PID
  if [ "$program" = Orbinet.exe ]; then
    # The first-generation host takes the assist command as it stands and answers its own "eval"
    # with a truth value.
    check "$where: $program answers \"eval JScript 6*7\" with T" \
      first_reply_is 'eval JScript 6*7' '^reply code=T( |$)' 60
  else
    check "$where: $program answers \"eval JScript 6*7\" with 42" \
      first_reply_is 'seval JScript 6*7' '^reply code=s text=42$' 60
  fi
  if [ "$samples" = samples ]; then
    sim_send host "status file=\"$NOTES_W\""
    # The engine's command lines begin with the answer's code; Orbinet takes the command as it stands
    # and answers with a truth value.
    local prefix=s answers=('ext txt:t' 'ext doc:u' 'isreadonly:u') answer line code
    [ "$program" = Orbinet.exe ] && prefix='' answers=('ext txt:T' 'ext doc:U' 'isreadonly:U')
    for answer in "${answers[@]}"; do
      code="${answer##*:}"; line="${answer%:*}"
      check "$where: $program runs its samples: \"$line\" on notes.txt answers $code" \
        reply_is "$prefix$line" "^reply code=$code( |\$)"
    done
  fi
  demo_stop "$pid"
  sim_stop host
}

# The default value of a registry key, in the registry view VIEW (32 or 64).
reg_default() {   # KEY VIEW
  wine reg query "$1" /ve "/reg:$2" 2>/dev/null | tr -d '\r' \
    | awk '/REG_SZ/ { sub(/^.*REG_SZ[ \t]+/, ""); print; found = 1 } END { exit !found }'
}

# A component registered for the user as other programs find it: the ProgID names a class, whose
# server is the installed DLL and whose type library is in the same DLL.
component_registered() {   # VIEW PROGID FILE
  local view="$1" progid="$2" file="$3" classes='HKCU\Software\Classes' clsid lib
  clsid="$(reg_default "$classes\\$progid\\CLSID" "$view")" || return 1
  reg_default "$classes\\CLSID\\$clsid\\InprocServer32" "$view" | grep -qiF "Programs\\Quand\\$file" || return 1
  lib="$(reg_default "$classes\\CLSID\\$clsid\\TypeLib" "$view")" || return 1
  wine reg query "$classes\\TypeLib\\$lib" /s "/reg:$view" 2>/dev/null | grep -qiF "Programs\\Quand\\$file"
}

# Neither for the user nor for the machine does the registry know PROGID.
not_registered() {   # VIEW PROGID
  ! wine reg query "HKCU\\Software\\Classes\\$2" "/reg:$1" >/dev/null 2>&1 &&
    ! wine reg query "HKLM\\Software\\Classes\\$2" "/reg:$1" >/dev/null 2>&1
}

# The ProductVersion string of a file's version resource (what About boxes show). The resources
# come last in the file; code that looks the value up holds the same name earlier.
resource_version() {   # FILE
  resource_value "$1" ProductVersion
}
resource_value() {   # FILE NAME
  $STRINGS -a -el "$1" | grep -x -A1 "$2" | tail -n 1
}
COMPANY="$(sed -n 's/^#define QUAND_COMPANY_TEXT "\(.*\)"$/\1/p' "$ROOT/cmake/QuandVersion.h.in")"

# No text file under FOLDER has a line end without its CR.
crlf_only() {   # FOLDER
  local file bad=0
  while IFS= read -r -d '' file; do
    if [ -s "$file" ] && grep -q -v $'\r$' "$file"; then demo_say demo "$file has a bare LF"; bad=1; fi
  done < <(find "$1" -type f \( -name '*.txt' -o -name '*.js' -o -name '*.vbs' \) -print0)
  return $bad
}

# The files of a release folder: the shipped ones, a note per component, README.txt, the samples.
expected_files() {
  local kind file rest
  {
    while read -r kind file rest; do
      echo "./$file"
      if [ "$kind" = component ]; then echo "./${file%.*}.txt"; fi
    done < <(shipped_files)
    echo ./README.txt
    (cd "$HERE/Samples" && find . -type f | sed 's|^\./|./Samples/|')
  } | sort
}

test_zip() {   # ARCH
  local arch="$1" name="quand-$VERSION-$1" folder="$WORK/zip-$1" kind file rest
  rm -rf "$folder"; mkdir -p "$folder"
  unzip -q "$OUT/$name.zip" -d "$folder"
  folder="$folder/$name"
  while read -r kind file rest; do
    check "$arch zip holds $file" test -f "$folder/$file"
    check "$arch $file carries version $VERSION" test "$(resource_version "$folder/$file")" = "$VERSION.0"
    if [ "$kind" = component ]; then check "$arch zip holds the note on registering $file" test -s "$folder/${file%.*}.txt"; fi
  done < <(shipped_files)
  while read -r file; do
    check "$arch zip holds the empty folder $file" test -d "$folder/$file"
  done < <(shipped_folders)
  check "$arch zip holds README.txt" test -s "$folder/README.txt"
  check "$arch: every text file shipped ends its lines with CR LF" crlf_only "$folder"
  check "$arch: every version resource names one maker" \
    test "$(find "$folder" -type f \( -name '*.exe' -o -name '*.dll' \) | while read -r file; do
              resource_value "$file" CompanyName; done | sort -u)" = "$COMPANY"
  # Nothing else: no test tool (QDL.EXE, Velarix.exe), no script the hosts would run.
  check "$arch zip holds the shipped files, the notes, README.txt and the samples, and nothing else" \
    test "$(cd "$folder" && find . -type f | sort)" = "$(expected_files)"
  check_titles "$arch zip" "$folder"
  # The script host finds the component beside it, unregistered, and runs the samples the user copied.
  local view=32 progid; [ "$arch" = win64 ] && view=64
  while read -r file progid; do
    check "$arch: $progid is not registered" not_registered $view "$progid"
  done < <(components)
  # Each script model's samples go to its host's own Scripts folder, as README.txt tells; both at once.
  cp "$folder/Samples/Scripts/"* "$folder/Scripts/"
  cp "$folder/Samples/Orbinet/"* "$folder/Orbinet/Scripts/"
  check_script_host "$arch zip" "$folder" Corveltray.exe samples
  check_script_host "$arch zip" "$folder" Corvel.exe samples
  check_script_host "$arch zip" "$folder/Orbinet" Orbinet.exe samples
}

# Every HKCU row of the package's Registry table is in the registry (or, with "absent", is not).
registry_rows() {   # MSI VIEW present|absent
  local msi="$1" view="$2" want="$3" id root key name value comp bad=0
  # A tab is white space to read and runs of it would merge empty fields: split at another byte.
  while IFS=$'\037' read -r id root key name value comp; do
    [ "$root" = 1 ] || continue
    if [ -n "$name" ]; then
      wine reg query "HKCU\\$key" /v "$name" "/reg:$view" >/dev/null 2>&1 && found=1 || found=0
    else
      wine reg query "HKCU\\$key" "/reg:$view" >/dev/null 2>&1 && found=1 || found=0
    fi
    if { [ "$want" = present ] && [ $found = 0 ]; } || { [ "$want" = absent ] && [ $found = 1 ]; }; then
      demo_say demo "registry: HKCU\\$key ${name:-(default)} is not $want"; bad=1
    fi
  done < <(msiinfo export "$msi" Registry | tail -n +4 | tr -d '\r' | tr '\t' '\037')
  return $bad
}

# The user's Run value of that name is that text ("": there is none).
run_value_is() {   # NAME TEXT
  local got
  got="$(wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' /v "$1" 2>/dev/null | tr -d '\r' \
         | sed -n 's/^ *'"$1"' *REG_SZ *//p')"
  [ "$got" = "$2" ]
}

# The packed form of a GUID, as the installer files products and upgrade codes in the registry.
pack_guid() {
  local g="${1//[\{\}-]/}" out="" i
  for ((i = 7; i >= 0; i--)); do out+="${g:i:1}"; done
  for ((i = 11; i >= 8; i--)); do out+="${g:i:1}"; done
  for ((i = 15; i >= 12; i--)); do out+="${g:i:1}"; done
  for ((i = 16; i < 32; i += 2)); do out+="${g:i+1:1}${g:i:1}"; done
  echo "$out"
}

installed_products() {   # MSI: how many installed products carry its upgrade code
  local code
  code="$(msiinfo export "$1" Property | tr -d '\r' | awk -F'\t' '$1 == "UpgradeCode" { print $2 }')"
  wine reg query "HKCU\\Software\\Microsoft\\Installer\\UpgradeCodes\\$(pack_guid "$code")" 2>/dev/null \
    | grep -c -E '^\s+[0-9A-F]{32}\s' || true
}

# The product's entry in Apps and Features names an icon and the installed folder. (Defined before
# pack_guid, which it calls only when run.)
arp_entry() {   # MSI
  local code entry
  code="$(msiinfo export "$1" Property | tr -d '\r' | awk -F'\t' '$1 == "ProductCode" { print $2 }')"
  local root view
  # Windows files a per-user product's entry under HKCU, Wine under HKLM; either registry view.
  entry="$(for root in HKCU HKLM; do for view in 64 32; do
             wine reg query "$root\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$code" "/reg:$view" 2>/dev/null
           done; done)"
  entry="$(tr -d '\r' <<<"$entry")"
  # The icon is the product's ProductIcon, which Apps and Features shows for an installed package
  # (Windows also copies it to DisplayIcon; Wine does not).
  wine reg query "HKCU\\Software\\Microsoft\\Installer\\Products\\$(pack_guid "$code")" /v ProductIcon 2>/dev/null \
    | tr -d '\r' | grep -iE 'ProductIcon\s+REG_SZ\s+.*product\.exe$' >/dev/null &&
    grep -iE '^\s+InstallLocation\s+REG_SZ\s+.*Programs\\Quand\\?$' <<<"$entry" >/dev/null
}

lnk_points_at() {   # LNK WINDOWS-PATH-END
  # Not grep -q: strings would die of a broken pipe and fail the pipeline.
  { $STRINGS -a "$1"; $STRINGS -a -el "$1"; } | grep -iF -- "$2" >/dev/null
}

test_msi() {   # ARCH
  local arch="$1" name="quand-$VERSION-$1" view=32 kind file rest progid
  [ "$arch" = win64 ] && view=64
  local msi; msi="$(winepath -w "$OUT/$name.msi")"
  snapshot "before-$arch"

  # An earlier version is replaced in place: the same files packaged as 0.9.0 go in first.
  local older="$WORK/older-$arch.msi"
  "$HERE/make-msi.sh" "$arch" 0.9.0 "$OUT/stage/$arch/$name" "$FILES" "$older"
  check "$arch: the 0.9.0 package installs" msiexec /i "$(winepath -w "$older")" /qn
  check "$arch package installs silently over 0.9.0" msiexec /i "$msi" /qn
  check "$arch: one product installed after the upgrade" test "$(installed_products "$OUT/$name.msi")" = 1
  # The user's own scripts beside the programs are not the package's: they outlive reinstalls and removal.
  mkdir -p "$INSTALLED/Scripts"; printf '// mine\n' >"$INSTALLED/Scripts/mine.js"
  check "$arch package installs again over itself" msiexec /i "$msi" /qn
  check "$arch reinstall leaves the user's script" test -f "$INSTALLED/Scripts/mine.js"
  check "$arch: still one product installed" test "$(installed_products "$OUT/$name.msi")" = 1
  check "$arch: the 0.9.0 package refuses to replace the newer one" \
    msiexec_refuses /i "$(winepath -w "$older")" /qn

  while read -r kind file rest; do
    check "$arch installed $file" test -f "$INSTALLED/$file"
    if [ "$kind" = program ]; then
      local shortcut="${rest%%|*}" description="${rest#*|}" windows="${file//\//\\}"
      shortcut="${shortcut%"${shortcut##*[! ]}"}"; description="${description#"${description%%[! ]*}"}"
      check "$arch Start-menu shortcut $shortcut points at the installed $file" \
        lnk_points_at "$MENU/$shortcut.lnk" "Programs\\Quand\\$windows"
      check "$arch Start-menu shortcut $shortcut has its description" lnk_points_at "$MENU/$shortcut.lnk" "$description"
    fi
  done < <(shipped_files)
  while read -r file; do
    check "$arch installer made the folder $file" test -d "$INSTALLED/$file"
  done < <(shipped_folders)
  check "$arch installed the samples apart from the programs" test -f "$INSTALLED/Samples/Scripts/README.txt"
  check "$arch installed Orbinet's samples apart" test -f "$INSTALLED/Samples/Orbinet/ext.js"
  check "$arch: Apps and Features shows the product's icon and folder" arp_entry "$OUT/$name.msi"
  check "$arch per-user registry entries present" registry_rows "$OUT/$name.msi" $view present
  while read -r file progid; do
    check "$arch $progid registered for the user with the installed $file" component_registered $view "$progid" "$file"
  done < <(components)
  check_titles "$arch installed" "$INSTALLED"
  check_script_host "$arch installed" "$INSTALLED" Corvel.exe
  check_script_host "$arch installed" "$INSTALLED/Orbinet" Orbinet.exe

  # "Start with Windows", as a script sets it: the values name the installed files, and go with them.
  local program
  for program in Rubrant Corvel Corveltray; do
    check "$arch: the installed $program.exe /autostart on ends with 0" wine "$INSTALLED/$program.exe" /autostart on
    check "$arch: $program's Run value names the installed file" run_value_is "$program" "\"$(winepath -w "$INSTALLED/$program.exe")\""
  done
  check "$arch package uninstalls silently" msiexec /x "$msi" /qn
  for program in Rubrant Corvel Corveltray; do
    check "$arch: uninstall removed $program's Run value" run_value_is "$program" ""
  done
  # The script hosts' settings and log files are the user's too: they stay, with the folders that
  # hold them, and nothing else does (the Scripts folder the user left empty goes).
  check "$arch uninstall leaves the user's script, settings and logs and nothing else" \
    test "$(cd "$INSTALLED" && find . -mindepth 1 -type f ! -name '*.log' ! -name '*.log.1' ! -name '*.ini' | sort | tr '\n' ' ')" = "./Scripts/mine.js "
  check "$arch uninstall leaves no empty folder" test -z "$(find "$INSTALLED" -mindepth 1 -type d -empty)"
  # The user removes it; the folders above it stayed only for its sake.
  rm -rf "$INSTALLED"; rmdir "$LOCAL_APPDATA/Programs" 2>/dev/null || true
  check "$arch per-user registry entries gone" registry_rows "$OUT/$name.msi" $view absent
  while read -r file progid; do
    check "$arch: $progid registered no more" not_registered $view "$progid"
  done < <(components)
  check "$arch: no product left" test "$(installed_products "$OUT/$name.msi")" = 0
  snapshot "after-$arch"
  check "$arch uninstall leaves no file of ours" diff "$WORK/before-$arch.files" "$WORK/after-$arch.files"
  check "$arch uninstall leaves no registry key of ours" diff "$WORK/before-$arch.keys" "$WORK/after-$arch.keys"
}

# A component's registration rows, from a stand-in DLL and IDL (the rows never look inside the DLL):
# class, ProgID, type library and interface under HKCU\Software\Classes, written at install and
# gone after uninstall.
test_component_rows() {   # ARCH
  local arch="$1" view=32 dir="$WORK/standin-$1"
  [ "$arch" = win64 ] && view=64
  rm -rf "$dir"; mkdir -p "$dir/stage"
  cp "$OUT/stage/$arch/quand-$VERSION-$arch/vesptool.exe" "$dir/stage/standin.dll"
  printf 'component standin.dll Quand.StandIn dist/testdata/standin.idl\n' >"$dir/files.txt"
  "$HERE/make-msi.sh" "$arch" "$VERSION" "$dir/stage" "$dir/files.txt" "$dir/standin.msi"
  local rows clsid='{B4DDA13A-A445-4786-B0FA-04C6228AAF67}' lib='{C0775AAF-820B-43A4-93BD-966480812D2B}'
  rows="$(msiinfo export "$dir/standin.msi" Registry | tr -d '\r' | cut -f 2-5)"
  local row t=$'\t' classes='1'$'\t''Software\Classes\'
  for row in "${classes}CLSID\\$clsid\\InprocServer32${t}ThreadingModel${t}Both" \
             "${classes}CLSID\\$clsid\\ProgID${t}${t}Quand.StandIn" \
             "${classes}Quand.StandIn\\CLSID${t}${t}$clsid" \
             "${classes}CLSID\\$clsid\\TypeLib${t}${t}$lib" \
             "${classes}TypeLib\\$lib\\1.0\\0\\$arch${t}${t}[#f_standin.dll_" \
             "${classes}Interface\\{CF043565-ABEA-4719-AE50-86D9A9101F2F}\\ProxyStubClsid32${t}${t}{00020424-0000-0000-C000-000000000046}"; do
    check "$arch component row ${row//$t/ }" grep -qF -- "$row" <<<"$rows"
  done
  local msi; msi="$(winepath -w "$dir/standin.msi")"
  check "$arch stand-in component package installs" msiexec /i "$msi" /qn
  check "$arch component registered for the user" registry_rows "$dir/standin.msi" $view present
  check "$arch component's class and type library are served by the installed DLL" \
    component_registered $view Quand.StandIn standin.dll
  check "$arch stand-in component package uninstalls" msiexec /x "$msi" /qn
  check "$arch component registration gone" registry_rows "$dir/standin.msi" $view absent
}

check "SHA256SUMS matches the artefacts" bash -c "cd '$OUT' && sha256sum --quiet -c SHA256SUMS"
for arch in "$@"; do
  test_zip "$arch"
  test_msi "$arch"
  test_component_rows "$arch"
done
echo "$PASSED passed, $FAILED failed"
[ "$FAILED" -eq 0 ]
