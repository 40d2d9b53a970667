#!/usr/bin/env bash
# Release artefacts, called by "./run dist [win64|win32]...": for each architecture a release build in
# BUILD/dist-ARCH, the shipped files of files.txt stripped into a staged folder, a portable zip and an
# installer package made from that same folder, and SHA256SUMS over everything in BUILD/dist.
# Two runs on one commit give the same bytes: every file time is the commit's (SOURCE_DATE_EPOCH, unless
# it is set already), the zip's entries are sorted and carry no extra fields, the linker writes no time
# stamp, the sources' and build's folders are left out of the binaries.
#   dist.sh BUILD ARCH...
#   dist.sh BUILD --package-only OUT ARCH...   the release builds already in BUILD packaged again into OUT
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROOT="$(cd "$HERE/.." && pwd)"
BUILD="$(mkdir -p "$1" && cd "$1" && pwd)"; shift
FILES="$HERE/files.txt"
VERSION="$(tr -d ' \r\n' <"$ROOT/VERSION")"
OUT="$BUILD/dist" BUILDS=1
if [ "${1:-}" = --package-only ]; then OUT="$(mkdir -p "$2" && cd "$2" && pwd)" BUILDS=0; shift 2; fi
JOBS="${QUAND_JOBS:-$(nproc)}"
SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(git -C "$ROOT" log -1 --format=%ct 2>/dev/null || echo 315532800)}"
export SOURCE_DATE_EPOCH

say() { printf '[dist] %s\n' "$*" >&2; }

# KIND PLACE DETAILS per shipped file or folder, comments and blank lines left out.
shipped() { sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$FILES"; }
# KIND PLACE DETAILS per shipped file: the folders left out.
shipped_files() { shipped | awk '$1 != "folder"'; }

release_build() {   # ARCH: builds only the shipped files, optimised
  local arch="$1" dir="$BUILD/dist-$1" tc
  case "$arch" in win64) tc=mingw-x86_64;; win32) tc=mingw-i686;; *) say "unknown architecture $arch"; exit 2;; esac
  if [ ! -f "$dir/build.ninja" ]; then
    # The folders would otherwise reach the binaries through __FILE__ and the debug link's checksum.
    local maps="-ffile-prefix-map=$ROOT/=src/ -ffile-prefix-map=$dir/=build/"
    cmake -S "$ROOT" -B "$dir" -G Ninja --toolchain "$ROOT/cmake/$tc.cmake" -DCMAKE_BUILD_TYPE=Release \
          "-DCMAKE_C_FLAGS=$maps" "-DCMAKE_CXX_FLAGS=$maps" "-DCMAKE_EXE_LINKER_FLAGS=-Wl,--no-insert-timestamp" \
          "-DCMAKE_SHARED_LINKER_FLAGS=-Wl,--no-insert-timestamp" >/dev/null
  fi
  local targets=() kind file rest
  while read -r kind file rest; do targets+=("bin/${file##*/}"); done < <(shipped_files)
  say "building $arch (release)"
  # Ninja takes output paths as targets, whatever the CMake target behind a file is called.
  cmake --build "$dir" -j "$JOBS" --target "${targets[@]}" >"$BUILD/dist-$arch-build.log" 2>&1 || {
    grep -E 'error|Error|FAILED|unknown target' "$BUILD/dist-$arch-build.log" | head -n 40 >&2
    say "release build of $arch failed: $BUILD/dist-$arch-build.log"; exit 1; }
}

# A text file as shipped: Windows line ends, whatever the repository holds.
crlf() { sed -e 's/\r*$/\r/' "$1" >"$2"; }

stage() {   # ARCH FOLDER: the release's files, as the zip and the package hold them
  local arch="$1" folder="$2" triple kind file rest
  case "$arch" in win64) triple=x86_64-w64-mingw32;; win32) triple=i686-w64-mingw32;; esac
  rm -rf "$folder"; mkdir -p "$folder"
  while read -r kind file rest; do
    if [ "$kind" = folder ]; then mkdir -p "$folder/$file"; continue; fi
    mkdir -p "$(dirname "$folder/$file")"
    local built="$BUILD/dist-$arch/bin/${file##*/}"
    # Stripped here, so a build that strips already and one that does not give the same files;
    # the debug link names a file that is not shipped.
    case "$file" in
      *.dll|*.DLL) "$triple-strip" --strip-unneeded --remove-section=.gnu_debuglink -o "$folder/$file" "$built";;
      *) "$triple-strip" --strip-all --remove-section=.gnu_debuglink -o "$folder/$file" "$built";;
    esac
    if [ "$kind" = component ]; then crlf "$HERE/${file%.*}.txt" "$folder/${file%.*}.txt"; fi
  done < <(shipped)
  crlf "$HERE/README.txt" "$folder/README.txt"
  # The samples stay out of the programs' folders: the script hosts load only the Scripts folder
  # beside themselves, which is the user's own. One folder per script model.
  local sample
  (cd "$HERE/Samples" && find . -type f) | while read -r sample; do
    mkdir -p "$(dirname "$folder/Samples/$sample")"
    crlf "$HERE/Samples/$sample" "$folder/Samples/$sample"
  done
  # The zip keeps each file's mode, which the builder's umask would otherwise choose.
  find "$folder" -type d -exec chmod 755 {} +
  find "$folder" -type f -exec chmod 644 {} +
  find "$folder" -type f \( -iname '*.exe' -o -iname '*.dll' \) -exec chmod 755 {} +
  find "$folder" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}

package() {   # ARCH
  local arch="$1" name="quand-$VERSION-$1"
  local work="$OUT/stage/$arch"
  stage "$arch" "$work/$name"
  rm -f "$OUT/$name.zip"
  # Sorted entries, times in UTC, no extra fields (owners, Unix times); folders have entries of their
  # own, so that the empty Scripts folders are unpacked too.
  (cd "$work" && find "$name" -print | LC_ALL=C sort | TZ=UTC zip -q -X -@ "$OUT/$name.zip")
  "$HERE/make-msi.sh" "$arch" "$VERSION" "$work/$name" "$FILES" "$OUT/$name.msi"
  say "wrote $name.zip and $name.msi"
}

[ $# -ge 1 ] || set -- win64 win32
mkdir -p "$OUT"
rm -f "$OUT"/*.zip "$OUT"/*.msi "$OUT/SHA256SUMS"
if [ "$BUILDS" = 1 ]; then for arch in "$@"; do release_build "$arch"; done; fi
for arch in "$@"; do package "$arch"; done
(cd "$OUT" && sha256sum -- *.zip *.msi >SHA256SUMS)
say "artefacts and SHA256SUMS in $OUT"
