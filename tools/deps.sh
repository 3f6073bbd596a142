#!/usr/bin/env bash
# Installs the Debian packages Korvex needs to build and test, when any is missing.
set -euo pipefail

packages=(
  build-essential clang cmake ninja-build pkg-config
  qt6-base-dev libgl-dev libcli11-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdg-utils shared-mime-info desktop-file-utils fonts-dejavu-core
  libfile-mimeinfo-perl libglib2.0-bin
  # the package, its checks and its installed test
  dpkg-dev file lintian librsvg2-bin libxml2-utils man-db groff-base openbox xdotool x11-utils
  # Qt's own buttons and dialogs in the user's language
  qt6-translations-l10n
  # the campaign's kills, and the fuzz targets of the clang build
  strace libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# node and npm run the independent IMG reader of the interop tests. Debian's packages only when the
# commands are missing: Debian's npm conflicts with a Node.js installed from elsewhere.
command -v node >/dev/null 2>&1 || missing+=(nodejs)
command -v npm >/dev/null 2>&1 || missing+=(npm)
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}" >&2
"${sudo[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
