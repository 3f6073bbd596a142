// The texture dictionary reader on any bytes: read headers-only and in full, which must agree, and
// every level of every texture decoded from both, which must give the same pixels, of the size
// the level has; small first levels are written as PNG too.

#include "formats/pixels.h"
#include "formats/png.h"
#include "formats/texture_dictionary.h"

#include <cstdlib>

using namespace korvex::formats;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Bytes bytes(data, size);
    const auto headers = readTextureDictionary(bytes, Detail::Headers);
    const auto full = readTextureDictionary(bytes, Detail::Full);
    if (headers.has_value() != full.has_value()) std::abort();
    if (!full) return 0;
    if (headers->textures.size() != full->textures.size()) std::abort();
    for (std::size_t i = 0; i < full->textures.size(); ++i) {
        const Texture& t = full->textures[i];
        if (t.levels.size() > t.mipCount) std::abort();
        for (unsigned level = 0; level <= t.levels.size(); ++level) {
            const auto image = decode(bytes, t, level);
            const auto again = decode(bytes, headers->textures[i], level);
            if (image.has_value() != again.has_value()) std::abort();
            if (!image) continue;
            if (image->rgba != again->rgba) std::abort();
            if (image->width > kMaxSide || image->height > kMaxSide ||
                image->rgba.size() != std::size_t{image->width} * image->height * 4)
                std::abort();
            if (level == 0 && image->width * image->height <= 64 * 64 &&
                encodePng(*image).size() < 8)
                std::abort();
        }
    }
    return 0;
}
