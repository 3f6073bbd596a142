#!/usr/bin/env bash
# Packs square PNG pictures into one Windows icon file, each picture stored as the PNG it is (as
# Windows reads icons since Vista), in the order given.
#   make-ico.sh OUT.ico IN.png...
set -euo pipefail
out=$1
shift
[ $# -gt 0 ] || { echo "make-ico.sh: no pictures" >&2; exit 2; }

# Little-endian numbers as bytes.
byte() { printf "\\x$(printf %02x "$1")"; }
le16() { byte $(($1 & 255)); byte $(($1 >> 8 & 255)); }
le32() { le16 $(($1 & 65535)); le16 $(($1 >> 16 & 65535)); }

tmp="$out.tmp"
{
  le16 0 && le16 1 && le16 $# # reserved, type 1 (icon), the number of pictures
  offset=$((6 + 16 * $#))
  for png in "$@"; do
    # The PNG signature, then the IHDR chunk: width and height, big-endian, at bytes 16 and 20.
    [ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
      { echo "make-ico.sh: $png is no PNG" >&2; exit 1; }
    read -r w1 w2 w3 w4 h1 h2 h3 h4 <<<"$(od -An -tu1 -j16 -N8 "$png")"
    width=$(((w1 << 24) | (w2 << 16) | (w3 << 8) | w4))
    height=$(((h1 << 24) | (h2 << 16) | (h3 << 8) | h4))
    [ "$width" -ge 1 ] && [ "$width" -le 256 ] && [ "$height" -eq "$width" ] ||
      { echo "make-ico.sh: $png is not square, or over 256 pixels" >&2; exit 1; }
    size=$(stat -c %s "$png")
    byte $((width & 255)) && byte $((height & 255)) # 256 is written as 0
    byte 0 && byte 0                                 # no palette, reserved
    le16 1 && le16 32                                # planes, bits per pixel
    le32 "$size" && le32 "$offset"
    offset=$((offset + size))
  done
  cat "$@"
} >"$tmp"
mv "$tmp" "$out"
