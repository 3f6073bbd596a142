#!/usr/bin/env bash
# Starts the window under Xvfb, takes a screenshot of it and saves it as docs/screenshot.png
# (or the path given). The program runs from a scratch folder, so its settings file stays there.
# The window speaks English unless LANGUAGE names another language (LANGUAGE=ru for Russian).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$root/docs/screenshot.png}")
"$root/tools/deps.sh"
# Only this script needs a screen grabber.
for p in x11-utils imagemagick; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    sudo=(); [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "$p"
  fi
done

build="$root/build-release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVEX_TESTS=OFF -DKORVEX_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target korvex

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$build/window/korvex" "$work/"
printf 'ImgPath=/games/GTA3/models/gta3.img\r\nLeft=0\r\nTop=0\r\n' >"$work/korvex14.ini"

export KORVEX_DIR="$work" KORVEX_OUT="$out" LANGUAGE=${LANGUAGE:-en}
xvfb-run -a -s "-screen 0 800x600x24" bash -c '
  set -euo pipefail
  "$KORVEX_DIR/korvex" & pid=$!
  for _ in $(seq 100); do
    xwininfo -name "Korvex v1.4" >/dev/null 2>&1 && break
    sleep 0.1
  done
  sleep 1 # let it paint
  import -window "$(xwininfo -name "Korvex v1.4" | sed -n "s/^xwininfo: Window id: \(0x[0-9a-f]*\).*/\1/p")" "$KORVEX_OUT"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
'
echo "Saved $out"
