// The PNG writer against a reader of the tests' own: signature, chunk CRCs, the header, and the
// pixels after inflating and undoing each row's filter.

#include "formats/png.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <zlib.h>

using namespace korvex::formats;

namespace {

// PNG stores its integers with the highest byte first. The bytes are widened before the shift, as
// a plain uint8_t becomes a signed int and a first byte of 0x80 or more would not fit it after
// moving up 24 bits.
std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

struct ReadPng {
    std::uint32_t width = 0, height = 0;
    // Stays at -1 if no IHDR chunk was met.
    int colourType = -1;
    std::vector<std::string> chunks;
    std::vector<std::uint8_t> rgba; // as RGBA whatever was stored
};

// PNG's Paeth predictor: whichever of left, above and above-left is nearest to a + b - c, with
// ties going to a, then b. For a = 10, b = 20, c = 12 the estimate is 18, the distances are 8, 2
// and 6, and b is chosen.
int paeth(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Walks the chunks, inflates the joined image data, then undoes the row filters. It handles what
// the writer is expected to produce: 8 bits a channel, RGB or RGBA, not interlaced.
ReadPng readPng(const std::vector<std::uint8_t>& file) {
    ReadPng png;
    const std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_TRUE(file.size() >= 8 && std::equal(signature, signature + 8, file.begin()));
    std::vector<std::uint8_t> packed;
    // Twelve bytes is the smallest chunk: length, type and CRC around an empty body, as IEND has.
    for (std::size_t pos = 8; pos + 12 <= file.size();) {
        const std::uint32_t length = be32(&file[pos]);
        const std::string type(file.begin() + static_cast<long>(pos) + 4,
                               file.begin() + static_cast<long>(pos) + 8);
        const std::uint8_t* data = &file[pos + 8];
        // The CRC covers the type and the data but not the length, hence the start at pos + 4 and
        // the four extra bytes.
        EXPECT_EQ(crc32(0, &file[pos + 4], length + 4), be32(data + length)) << type;
        png.chunks.push_back(type);
        if (type == "IHDR") {
            png.width = be32(data);
            png.height = be32(data + 4);
            EXPECT_EQ(data[8], 8); // bits a channel
            png.colourType = data[9];
            EXPECT_EQ(data[12], 0); // not interlaced
        } else if (type == "IDAT") {
            // All IDAT bodies together form one zlib stream, so they are joined before inflating.
            packed.insert(packed.end(), data, data + length);
        }
        pos += 12 + length;
    }
    const unsigned bpp = png.colourType == 6 ? 4 : 3;
    const std::size_t rowBytes = std::size_t{png.width} * bpp;
    // Each row has one filter byte in front: 37 x 5 in RGB is (111 + 1) * 5 = 560 bytes.
    std::vector<std::uint8_t> raw((rowBytes + 1) * png.height);
    uLongf rawSize = static_cast<uLongf>(raw.size());
    // rawSize goes in as the room available and comes out as the bytes written. Too much data
    // fails here, too little in the check that follows.
    EXPECT_EQ(uncompress(raw.data(), &rawSize, packed.data(), static_cast<uLong>(packed.size())),
              Z_OK);
    EXPECT_EQ(rawSize, raw.size());
    // The filters take the row above the first one as zeros.
    std::vector<std::uint8_t> previous(rowBytes, 0), row(rowBytes);
    for (std::uint32_t y = 0; y < png.height; ++y) {
        const std::uint8_t* line = &raw[y * (rowBytes + 1)];
        const int filter = line[0];
        EXPECT_LE(filter, 4);
        for (std::size_t i = 0; i < rowBytes; ++i) {
            // The neighbours are decoded bytes of the same channel: left, above and above-left.
            // Left of the first pixel they count as 0.
            const int a = i >= bpp ? row[i - bpp] : 0, b = previous[i],
                      c = i >= bpp ? previous[i - bpp] : 0;
            const int predicted = filter == 1   ? a
                                  : filter == 2 ? b
                                  : filter == 3 ? (a + b) / 2
                                  : filter == 4 ? paeth(a, b, c)
                                                : 0;
            // The sum wraps at 256, as the format asks: 250 + 10 gives 4.
            row[i] = static_cast<std::uint8_t>(line[1 + i] + predicted);
        }
        for (std::uint32_t x = 0; x < png.width; ++x) {
            for (unsigned k = 0; k < 3; ++k)
                png.rgba.push_back(row[x * bpp + k]);
            png.rgba.push_back(bpp == 4 ? row[x * bpp + 3] : 255);
        }
        previous = row;
    }
    return png;
}

// Fills an image with test pixels that are the same on each run for a given seed. With alpha on,
// the value is taken modulo 255 and so stays below 255: even the 1x1 image has a pixel that is not
// opaque, and the writer has to keep its alpha.
Image gradient(std::uint32_t w, std::uint32_t h, bool alpha, unsigned seed) {
    std::mt19937 rng(seed);
    Image image;
    image.width = w;
    image.height = h;
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            // Smooth areas (where the filters pay) and noise (where none does).
            const bool noisy = (x / 8 + y / 8) % 3 == 0;
            image.rgba.push_back(static_cast<std::uint8_t>(noisy ? rng() : x * 3));
            image.rgba.push_back(static_cast<std::uint8_t>(noisy ? rng() : y * 5));
            image.rgba.push_back(static_cast<std::uint8_t>(x ^ y));
            image.rgba.push_back(alpha ? static_cast<std::uint8_t>((x * 7 + y) % 255) : 255);
        }
    return image;
}

} // namespace

TEST(Png, WritesWhatAReaderGetsBack) {
    const struct {
        std::uint32_t w, h;
        bool alpha;
    } cases[] = {{1, 1, false}, {1, 1, true}, {64, 48, true}, {37, 5, false}, {3, 200, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + (c.alpha ? " alpha" : ""));
        // Both 1x1 cases get the seed 32, so they differ in alpha alone.
        const Image image = gradient(c.w, c.h, c.alpha, c.w * 31 + c.h);
        const ReadPng png = readPng(encodePng(image));
        // The exact list also requires the writer to put all image data in a single IDAT.
        EXPECT_EQ(png.chunks, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
        EXPECT_EQ(png.width, c.w);
        EXPECT_EQ(png.height, c.h);
        // Opaque images are written without alpha.
        EXPECT_EQ(png.colourType, c.alpha ? 6 : 2);
        EXPECT_EQ(png.rgba, image.rgba);
    }
}

// Red grows by one a pixel, green by one a row and blue is constant, so filtered rows repeat
// almost entirely and deflate well. The limit is a twentieth of the raw RGB bytes: 196608 / 20 =
// 9830.
TEST(Png, SmoothImagesAreSmall) {
    Image image;
    image.width = image.height = 256;
    for (std::uint32_t y = 0; y < 256; ++y)
        for (std::uint32_t x = 0; x < 256; ++x)
            image.rgba.insert(image.rgba.end(), {static_cast<std::uint8_t>(x),
                                                 static_cast<std::uint8_t>(y), 128, 255});
    EXPECT_LT(encodePng(image).size(), 256u * 256 * 3 / 20);
}
