# A small single-file archive for the shell tests, written with printf alone.
#   write_archive PATH NAME... : one block of data per entry, the data being the name repeated.
write_archive() {
    local path=$1
    shift
    local count=$# slot=0 name
    # Records start at byte 8; the data after the header's blocks.
    local headerBlocks=$(((8 + 32 * count + 2047) / 2048))
    le32() { printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) \
        $(($1 >> 16 & 255)) $(($1 >> 24 & 255)))"; }
    {
        printf 'VER2'
        le32 "$count"
        for name in "$@"; do
            le32 $((headerBlocks + slot))
            le32 1
            printf '%s' "$name"
            head -c $((24 - ${#name})) /dev/zero
            slot=$((slot + 1))
        done
        head -c $((headerBlocks * 2048 - 8 - 32 * count)) /dev/zero
        for name in "$@"; do
            local block=
            while [ ${#block} -lt 2048 ]; do block+=$name; done
            printf '%s' "${block:0:2048}"
        done
    } >"$path"
}
