/*
 * Walks RenderWare chunks and interprets their version stamps. A ChunkList yields sibling chunks
 * through next, and inside opens a list over one chunk's body; problems met on the way are noted
 * and whatever bytes remain are still handed out.
 */
#include "formats/renderware.h"

namespace korvex::formats {

// A stamp with empty upper 16 bits is the old form, the number without its last byte: 0x310 gives
// 0x31000. Otherwise version and build are packed together: 0x1803FFFF gives number 0x36003 and
// build 0xFFFF.
Version decodeStamp(std::uint32_t stamp) {
    Version v;
    v.stamp = stamp;
    if ((stamp & 0xFFFF0000u) != 0) {
        v.number = ((stamp >> 14 & 0x3FF00u) + 0x30000u) | (stamp >> 16 & 0x3Fu);
        v.build = stamp & 0xFFFFu;
    } else {
        v.number = stamp << 8;
    }
    return v;
}

// Prints one hex digit for each of the first three parts and a whole byte for the last: 0x36003
// becomes 3.6.0.3.
std::string versionText(std::uint32_t number) {
    return std::to_string(number >> 16 & 0xF) + '.' + std::to_string(number >> 12 & 0xF) + '.' +
           std::to_string(number >> 8 & 0xF) + '.' + std::to_string(number & 0xFF);
}

Game gameOf(std::uint32_t versionNumber) {
    // Both ends are inclusive and the first match wins, so order matters if ranges overlap.
    for (const GameRange& r : kGameRanges)
        if (versionNumber >= r.first && versionNumber <= r.last) return r.game;
    return Game::Unknown;
}

std::string_view gameName(Game game) {
    switch (game) {
    case Game::Gta3:
        return "gta3";
    case Game::Gta3OrViceCity:
        return "gta3-or-vc";
    case Game::ViceCity:
        return "vc";
    case Game::SanAndreas:
        return "sa";
    case Game::Unknown:
        break;
    }
    return "unknown";
}

ChunkList::ChunkList(Bytes bytes, std::uint64_t base, unsigned depth, Problems& problems, Part part)
    : cursor_(bytes, base), depth_(depth), problems_(problems), part_(part) {}

ChunkList ChunkList::inside(const Chunk& parent, Problems& problems, Part part) {
    const std::uint64_t bodyStart = parent.offset + kChunkHeaderSize;
    // Past the depth cap the caller gets a list over no bytes, so its loop simply ends.
    if (parent.depth + 1 > kMaxDepth) {
        problems.note({Fault::TooDeep, part, bodyStart, parent.depth + 1});
        return ChunkList(Bytes(), bodyStart, parent.depth + 1, problems, part);
    }
    return ChunkList(parent.body, bodyStart, parent.depth + 1, problems, part);
}

bool ChunkList::next(Chunk& chunk) {
    if (done_ || cursor_.atEnd()) return false;
    const std::uint64_t at = cursor_.filePosition();
    std::uint32_t type = 0, size = 0, stamp = 0;
    if (!cursor_.u32(type) || !cursor_.u32(size) || !cursor_.u32(stamp)) {
        problems_.note({Fault::Truncated, part_, at, 0});
        done_ = true;
        return false;
    }
    chunk.type = type;
    chunk.size = size;
    chunk.version = decodeStamp(stamp);
    chunk.offset = at;
    chunk.depth = depth_;
    // Must be measured after the header is read and before the body is taken. With size 100 and 40
    // bytes left, the body gets 40 while size keeps the claimed 100.
    chunk.cut = size > cursor_.remaining();
    if (chunk.cut) {
        problems_.note({Fault::SizePastEnd, part_, at, size});
        cursor_.take(cursor_.remaining(), chunk.body);
        // Nothing can follow a cut chunk, as its body used up the rest.
        done_ = true;
    } else {
        cursor_.take(size, chunk.body);
    }
    return true;
}

bool startsWithChunk(Bytes bytes, std::uint32_t type) {
    // The length test comes first so that both le32 reads stay within the bytes.
    if (bytes.size() < kChunkHeaderSize || le32(bytes.data()) != type) return false;
    const std::uint32_t number = decodeStamp(le32(bytes.data() + 8)).number;
    return number >= 0x30000 && number <= 0x3FFFF;
}

std::string stringChunkText(const Chunk& string) {
    return cString(string.body, kMaxNameBytes);
}

} // namespace korvex::formats
