/*
 * Encodes an image as a PNG in one pass over its rows. Each row is stripped of alpha if the image
 * is opaque, then filterRow appends its filter number and filtered bytes to one buffer. That
 * buffer is deflated as a single zlib stream, and putChunk frames it between the header and end
 * chunks, in the order PNG requires.
 */
#include "formats/png.h"

#include <array>
#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <zlib.h>

namespace korvex::formats {

namespace {

// PNG integers are big-endian: 256 is written 00 00 01 00.
void putBe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

// The type must be four characters, as the CRC length assumes. The length field counts the data
// alone, while the CRC covers type and data, so typeAt is taken after the length is written.
void putChunk(std::vector<std::uint8_t>& out, std::string_view type, const std::uint8_t* data,
              std::size_t size) {
    putBe32(out, static_cast<std::uint32_t>(size));
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data, data + size);
    const uLong crc = crc32(0L, out.data() + typeAt, static_cast<uInt>(4 + size));
    putBe32(out, static_cast<std::uint32_t>(crc));
}

// Picks whichever of left, above and upper left is nearest to a + b - c. Ties must favour a, then
// b, because a PNG decoder repeats the same choice. With a = 10, b = 20, c = 15 the estimate is
// 15, so c wins. It works in int since the estimate can leave 0 to 255.
std::uint8_t paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
    return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

using Trials = std::array<std::vector<std::uint8_t>, 5>;

// One row with each of the five filters; the one whose bytes, taken as signed, sum the least.
void filterRow(const std::uint8_t* row, const std::uint8_t* above, std::size_t bytes, unsigned bpp,
               Trials& trial, std::vector<std::uint8_t>& out) {
    std::size_t best = 0;
    std::uint64_t bestSum = ~std::uint64_t{0};
    for (unsigned f = 0; f < 5; ++f) {
        std::vector<std::uint8_t>& t = trial[f];
        t.resize(bytes);
        std::uint64_t sum = 0;
        for (std::size_t i = 0; i < bytes; ++i) {
            // bpp steps back to the same channel of the pixel to the left; neighbours outside the
            // image count as 0, as the decoder assumes.
            const int a = i >= bpp ? row[i - bpp] : 0;
            const int b = above != nullptr ? above[i] : 0;
            const int c = i >= bpp && above != nullptr ? above[i - bpp] : 0;
            int predicted = 0;
            switch (f) {
            case 1:
                predicted = a;
                break;
            case 2:
                predicted = b;
                break;
            case 3:
                predicted = (a + b) / 2;
                break;
            case 4:
                predicted = paeth(a, b, c);
                break;
            default:
                break;
            }
            // The difference wraps modulo 256 and the decoder's addition wraps back: 3 - 5 is
            // stored as 254 and adds 2 to the sum.
            const auto v = static_cast<std::uint8_t>(row[i] - predicted);
            t[i] = v;
            sum += v < 128 ? v : 256 - v;
        }
        // Being strict, this gives a tie to the lower filter number.
        if (sum < bestSum) {
            bestSum = sum;
            best = f;
        }
    }
    out.push_back(static_cast<std::uint8_t>(best));
    out.insert(out.end(), trial[best].begin(), trial[best].end());
}

} // namespace

std::vector<std::uint8_t> encodePng(const Image& image) {
    const bool rgb = image.opaque();
    const unsigned bpp = rgb ? 3 : 4;
    const std::size_t rowBytes = std::size_t{image.width} * bpp;

    std::vector<std::uint8_t> raw;
    raw.reserve((rowBytes + 1) * image.height);
    std::vector<std::uint8_t> row(rowBytes), previous(rowBytes);
    Trials trials;
    for (std::uint32_t y = 0; y < image.height; ++y) {
        const std::uint8_t* src = image.rgba.data() + std::size_t{y} * image.width * 4;
        for (std::uint32_t x = 0; x < image.width; ++x)
            for (unsigned k = 0; k < bpp; ++k)
                row[std::size_t{x} * bpp + k] = src[std::size_t{x} * 4 + k];
        // Filters predict from unfiltered bytes, so previous holds the raw row above, not what
        // went into the output.
        filterRow(row.data(), y > 0 ? previous.data() : nullptr, rowBytes, bpp, trials, raw);
        row.swap(previous);
    }

    // The bound is the worst case for this input; compress2 then replaces packedSize with the
    // length actually written, to which the buffer is cut.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()),
                  Z_DEFAULT_COMPRESSION) != Z_OK)
        throw std::bad_alloc(); // compressBound leaves it no other way to fail
    packed.resize(packedSize);

    std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    putBe32(header, image.width);
    putBe32(header, image.height);
    // Bit depth 8, then colour type 2 (RGB) or 6 (RGBA), then zeros for deflate, the standard
    // filter set and no interlacing.
    header.insert(header.end(), {8, static_cast<std::uint8_t>(rgb ? 2 : 6), 0, 0, 0});
    putChunk(out, "IHDR", header.data(), header.size());
    putChunk(out, "IDAT", packed.data(), packed.size());
    putChunk(out, "IEND", nullptr, 0);
    return out;
}

} // namespace korvex::formats
