/*
 * Tells an entry's kind from its opening bytes, not its name, and gives the short text for that
 * kind.
 */
#include "formats/kind.h"

#include "formats/collision.h"
#include "formats/renderware.h"

namespace korvex::formats {

Kind sniff(Bytes bytes) {
    if (startsWithChunk(bytes, chunk::kTextureDictionary)) return Kind::TextureDictionary;
    // A UV animation dictionary may stand before the clump, and readModel starts at either chunk.
    if (startsWithChunk(bytes, chunk::kClump) ||
        startsWithChunk(bytes, chunk::kUvAnimationDictionary))
        return Kind::Model;
    if (startsWithCollision(bytes)) return Kind::Collision;
    return Kind::Unknown;
}

std::string_view kindName(Kind kind) {
    switch (kind) {
    case Kind::TextureDictionary:
        return "txd";
    case Kind::Model:
        return "dff";
    case Kind::Collision:
        return "col";
    case Kind::Unknown:
        break;
    }
    return "unknown";
}

} // namespace korvex::formats
