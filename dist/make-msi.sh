#!/usr/bin/env bash
# One installer package from a staged release folder:
#   make-msi.sh ARCH VERSION STAGED-FOLDER FILES-LIST OUTPUT.msi
# dist.sh makes the release packages with it; the tests make older and stand-in packages the same way.
# The same inputs give the same bytes: the clock the package's summary and cabinet see is
# SOURCE_DATE_EPOCH (dist.sh sets it to the commit's time), and the package code is derived from the
# package's contents instead of drawn at random.
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ARCH="$1" VERSION="$2" STAGE="$(cd "$3" && pwd)" FILES="$4" OUTPUT="$5"
mkdir -p "$(dirname "$OUTPUT")"
OUTPUT="$(cd "$(dirname "$OUTPUT")" && pwd)/$(basename "$OUTPUT")"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

python3 "$HERE/make_wxs.py" --arch "$ARCH" --version "$VERSION" --stage "$STAGE" --files "$FILES" \
  --root "$(cd "$HERE/.." && pwd)" >"$WORK/package.wxs"
wixarch=x86; [ "$ARCH" = win64 ] && wixarch=x64
# Sources are named from the staged folder, which wixl reads from its working folder.
EPOCH="${SOURCE_DATE_EPOCH:-$(git -C "$HERE" log -1 --format=%ct 2>/dev/null || date +%s)}"
# The clock stands still there: a slow run must not see the next second.
at_epoch() { TZ=UTC faketime -f "$(date -u -d "@$EPOCH" '+%Y-%m-%d %H:%M:%S')" "$@"; }
(cd "$STAGE" && at_epoch wixl -a "$wixarch" -o "$OUTPUT" "$WORK/package.wxs") 2>"$WORK/wixl.log" || {
  cat "$WORK/wixl.log" >&2; echo "wixl failed for $OUTPUT" >&2; exit 1; }
# wixl's MajorUpgrade leaves out the same version; a rebuilt package of one version replaces it too.
# (Attributes 513: migrate features, include the maximum.) libmsi has no UPDATE: the table goes out and back in.
msiinfo export "$OUTPUT" Upgrade | awk -F'\t' 'BEGIN { OFS = "\t" } { sub(/\r$/, "") }
    NR > 3 && $7 == "WIX_UPGRADE_DETECTED" { $5 = 513 } { printf "%s\r\n", $0 }' >"$WORK/Upgrade.idt"
(cd "$WORK" && at_epoch msibuild "$OUTPUT" -i Upgrade.idt)
# The package code (the summary's revision number) names these contents: the description and every
# staged file's name and bytes.
digest="$( { cat "$WORK/package.wxs"; (cd "$STAGE" && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum); } \
           | sha256sum | cut -c1-32)"
package_code="{$(printf '%s' "$digest" | sed -E 's/^(.{8})(.{4})(.{4})(.{4})(.{12})$/\1-\2-\3-\4-\5/' | tr a-f A-F)}"
title="$(msiinfo suminfo "$OUTPUT" | sed -n 's/^Subject: //p')"
template="$(msiinfo suminfo "$OUTPUT" | sed -n 's/^Template: //p')"
(cd "$WORK" && at_epoch msibuild "$OUTPUT" -s "$title" "$(msiinfo suminfo "$OUTPUT" | sed -n 's/^Author: //p')" \
   "$template" "$package_code")
# The package must hold every staged file: wixl drops what it does not understand with a warning only.
staged="$(find "$STAGE" -type f | wc -l)"
packaged="$(msiinfo export "$OUTPUT" File | tail -n +4 | wc -l)"
[ "$staged" -eq "$packaged" ] || { echo "$OUTPUT holds $packaged files of $staged" >&2; exit 1; }
