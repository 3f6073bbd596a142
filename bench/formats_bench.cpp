// The readers of the games' files against the window's frame: a generated 1024x1024 DXT5 texture
// (with its mip chain) decoded to RGBA, which the contents window's preview must do within one
// 16 ms frame after the entry is read; a vehicle-sized dictionary (64 textures of 256x256 DXT1 with
// mip chains, 2.8 MiB) read headers-only and in full; and its 64 thumbnails decoded, each from the
// smallest level of at least 64 pixels.
//   bench_formats [ITERATIONS]

#include "bench/timing.h"
#include "formats/pixels.h"
#include "formats/texture_dictionary.h"
#include "tests/support/game_files.h"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

using namespace korvex;

namespace {

using bench::Timing;
using bench::timeIt;

// A texture whose blocks are random bytes: any bytes are valid DXT, and decoding costs the same
// whatever the blocks hold.
test::TextureFixture randomTexture(std::string name, test::TexFormat format, std::uint32_t side,
                                   std::mt19937& rng) {
    test::TextureFixture t =
        test::solidTexture(std::move(name), format, 9, side, side, 1, {{0, 0, 0, 255}});
    t.levels.clear();
    const std::size_t blockBytes = format == test::TexFormat::Dxt1 ? 8 : 16;
    for (std::uint32_t s = side; s > 0; s /= 2) {
        const std::size_t blocks =
            std::max<std::size_t>(1, s / 4) * std::max<std::size_t>(1, s / 4);
        std::string level(blocks * blockBytes, '\0');
        for (char& c : level)
            c = static_cast<char>(rng());
        t.levels.push_back(std::move(level));
    }
    t.rasterFormat |= 0x8000;
    return t;
}

formats::Bytes bytesOf(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

} // namespace

int main(int argc, char** argv) {
    const int iterations = argc > 1 ? std::atoi(argv[1]) : 100;
    std::mt19937 rng(27);

    const std::string big =
        test::textureDictionary({randomTexture("big", test::TexFormat::Dxt5, 1024, rng)});
    const auto bigDictionary = formats::readTextureDictionary(bytesOf(big));
    if (!bigDictionary || bigDictionary->textures.size() != 1) return 1;
    const formats::Texture& texture = bigDictionary->textures[0];
    std::size_t checksum = 0;
    const Timing decode = timeIt(iterations, [&] {
        const auto image = formats::decode(bytesOf(big), texture, 0);
        checksum += image ? image->rgba[12345] : 0;
    });
    const Timing readAndDecode = timeIt(iterations, [&] {
        const auto d = formats::readTextureDictionary(bytesOf(big), formats::Detail::Headers);
        const auto image = formats::decode(bytesOf(big), d->textures[0], 0);
        checksum += image ? image->rgba[54321] : 0;
    });

    std::vector<test::TextureFixture> vehicle;
    for (int i = 0; i < 64; ++i)
        vehicle.push_back(
            randomTexture("tex" + std::to_string(i), test::TexFormat::Dxt1, 256, rng));
    const std::string dictionary = test::textureDictionary(vehicle);
    const Timing headers = timeIt(iterations * 10, [&] {
        checksum += formats::readTextureDictionary(bytesOf(dictionary), formats::Detail::Headers)
                        ->textures.size();
    });
    const Timing full = timeIt(iterations * 10, [&] {
        checksum += formats::readTextureDictionary(bytesOf(dictionary), formats::Detail::Full)
                        ->textures.size();
    });
    const auto read = formats::readTextureDictionary(bytesOf(dictionary));
    const Timing thumbnails = timeIt(iterations, [&] {
        for (const formats::Texture& t : read->textures) {
            const auto image =
                formats::decode(bytesOf(dictionary), t, formats::levelForSide(t, 64));
            checksum += image ? image->width : 0;
        }
    });

    std::printf("decode 1024x1024 DXT5 to RGBA            median %7.3f ms (min %.3f, max %.3f)\n",
                decode.median, decode.min, decode.max);
    std::printf("  read headers-only + decode              median %7.3f ms (min %.3f, max %.3f)\n",
                readAndDecode.median, readAndDecode.min, readAndDecode.max);
    std::printf("read 64-texture dictionary, headers-only  median %7.3f ms (min %.3f, max %.3f)\n",
                headers.median, headers.min, headers.max);
    std::printf("read 64-texture dictionary, full          median %7.3f ms (min %.3f, max %.3f)\n",
                full.median, full.min, full.max);
    std::printf("decode its 64 thumbnails (64x64 levels)   median %7.3f ms (min %.3f, max %.3f)\n",
                thumbnails.median, thumbnails.min, thumbnails.max);
    std::printf("(%zu bytes of dictionary; checksum %zu)\n", dictionary.size(), checksum);
    return 0;
}
