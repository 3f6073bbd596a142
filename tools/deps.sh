#!/usr/bin/env bash
# Installs the Debian packages Korvex needs to build and test, when any is missing.
set -euo pipefail

packages=(
  build-essential clang cmake ninja-build pkg-config
  qt6-base-dev libgl-dev libcli11-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # the readers of the games' files (formats/): DXT decoding, and deflate for the PNG writer
  libsquish-dev zlib1g-dev
  # the check of every --json document against the JSON Schema the package ships
  python3-jsonschema
  # xxHash, used as headers only: the journal's checksums and diff's hash of entries
  libxxhash-dev
  xvfb xauth xdg-utils shared-mime-info desktop-file-utils fonts-dejavu-core
  libfile-mimeinfo-perl libglib2.0-bin
  # korvex-cli for Windows (tools/test --windows): the cross compiler, GoogleTest's sources for
  # it, and Wine to run the tests (wine64 runs 64-bit programs; wine holds the common parts)
  g++-mingw-w64-x86-64-posix googletest wine wine64
  # zlib for Windows (libsquish for Windows is built from Debian's source by tools/squish-windows)
  libz-mingw-w64-dev
  # the window for Windows: Qt for Windows built from Debian's source by tools/qt-windows (the
  # source through apt, checked against the archive's key, unpacked and patched by dpkg-source of
  # dpkg-dev below; the host's Qt tools; flock), and the check of korvex.exe on a screen (a
  # picture of it: xwd, then netpbm to PNG)
  debian-archive-keyring xz-utils util-linux qt6-base-dev-tools x11-apps netpbm
  # a Russian locale, in which Wine plays a Russian Windows (code page 1251)
  locales
  # the package, its checks and its installed test
  dpkg-dev file lintian librsvg2-bin libxml2-utils man-db groff-base openbox xdotool x11-utils
  # Qt's own buttons and dialogs in the user's language
  qt6-translations-l10n
  # the campaign's kills, and the fuzz targets of the clang build
  strace libclang-rt-14-dev
  # the benchmarks' peak memory (/usr/bin/time)
  time
)

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)

# Wine maps file names to the host's bytes through its locale, which must exist.
russianLocale() {
  locale -a 2>/dev/null | grep -qix 'ru_RU.utf8' ||
    "${sudo[@]}" localedef -i ru_RU -f UTF-8 ru_RU.UTF-8
}

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# node and npm run the independent IMG reader of the interop tests. Debian's packages only when the
# commands are missing: Debian's npm conflicts with a Node.js installed from elsewhere.
command -v node >/dev/null 2>&1 || missing+=(nodejs)
command -v npm >/dev/null 2>&1 || missing+=(npm)
if [ ${#missing[@]} -eq 0 ]; then
  russianLocale
  exit 0
fi
echo "Installing: ${missing[*]}" >&2
"${sudo[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
russianLocale
