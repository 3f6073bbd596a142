// The collision reader on any bytes: the models lie one after another inside the bytes, and what
// each counts is there.

#include "formats/collision.h"

#include <cstdlib>

using namespace korvex::formats;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Bytes bytes(data, size);
    const auto file = readCollisions(bytes);
    if (!file) return 0;
    std::uint64_t next = 0;
    for (const CollisionModel& m : file->models) {
        if (m.offset != next || m.offset + 8 > size) std::abort();
        if (m.version < 1 || m.version > 4 || m.name.size() > 22) std::abort();
        // Versions 2 and 3 store 6-byte vertices and 8-byte faces: no more of them than bytes.
        if (m.version >= 2 &&
            (std::uint64_t{m.faces} * 8 > size || std::uint64_t{m.vertices} * 6 > size))
            std::abort();
        next = m.offset + 8 + m.size;
    }
    if (file->trailingBytes > size) std::abort();
    return 0;
}
