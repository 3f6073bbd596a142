/*
 * Checks the texture dictionary reader and the pixel decoder against textures whose pixels are
 * known exactly. A TextureFixture describes a texture, textureDictionary turns it into file bytes,
 * readTextureDictionary reads its header, and decode takes those same bytes again to produce RGBA.
 * The helpers readOne and pixelsOf do this for a single texture, and the larger tests repeat the
 * path over versions, platforms and mip levels. Faults are looked for in three places: the
 * dictionary's problems, a texture's own problem, and the one decode reports. The bytes must stay
 * available for as long as textures are decoded.
 */
#include "formats/pixels.h"
#include "formats/texture_dictionary.h"
#include "tests/formats/formats_test_util.h"
#include "tests/support/game_files.h"

#include <gtest/gtest.h>

using namespace korvex::formats;
using namespace korvex::test;
using namespace std::string_literals;

namespace {

using Pixels = std::vector<Rgba>;

// Groups the flat RGBA bytes by pixel so that a failed comparison prints whole colours. A tail of
// fewer than four bytes would be dropped.
Pixels pixelsOf(const Image& image) {
    Pixels p;
    for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4)
        p.push_back({image.rgba[i], image.rgba[i + 1], image.rgba[i + 2], image.rgba[i + 3]});
    return p;
}

// The dictionary of one texture, read, and its level 0 decoded.
struct OneTexture {
    // Kept next to the dictionary because decode needs the file's bytes as well as the texture.
    std::string bytes;
    TextureDictionary dictionary;
    std::optional<Image> image;
    Problem problem{};
};

// Writes, reads and decodes one texture. When reading fails the result has no textures and no
// image, so a test must check for these before it uses textures[0] or *image.
OneTexture readOne(const TextureFixture& texture, std::uint32_t version = kSanAndreasVersion) {
    OneTexture one;
    one.bytes = padded(textureDictionary({texture}, version));
    auto d = readTextureDictionary(bytesOf(one.bytes));
    EXPECT_TRUE(d.has_value());
    if (!d) return one;
    one.dictionary = std::move(*d);
    EXPECT_EQ(one.dictionary.textures.size(), 1u);
    // The count above is checked with EXPECT, which lets the function go on, so an empty list has
    // to be kept away from textures[0] here.
    if (!one.dictionary.textures.empty())
        one.image = decode(bytesOf(one.bytes), one.dictionary.textures[0], 0, &one.problem);
    return one;
}

// Sets the raw header fields directly, so that a test can combine them in ways solidTexture would
// not. The texture has a single mip level, and level holds its bytes as they are stored. The
// meaning of compression depends on the platform: in the cases below it carries flags for 9 and
// the DXT number for 8.
TextureFixture fixture(std::uint32_t platform, std::uint32_t rasterFormat, std::uint8_t depth,
                       std::uint32_t d3dFormat, std::uint8_t compression, std::uint32_t width,
                       std::uint32_t height, std::string level, std::string palette = "") {
    TextureFixture t;
    t.name = "t";
    t.platform = platform;
    t.rasterFormat = rasterFormat;
    t.depth = depth;
    t.d3dFormat = d3dFormat;
    t.compression = compression;
    t.width = width;
    t.height = height;
    t.levels = {std::move(level)};
    t.palette = std::move(palette);
    return t;
}

std::string u16s(std::initializer_list<std::uint32_t> values) {
    ByteWriter w;
    for (std::uint32_t v : values)
        w.u16(v);
    return w.take();
}

// Writes palette colours as R, G, B, A, unlike 32-bit pixels, which are stored B, G, R, A. Entries
// past the given colours become {9, 9, 9, 9}, which no test expects, so a wrongly read index shows
// up as a wrong pixel.
std::string paletteOf(const Pixels& colours, std::size_t entries) {
    ByteWriter w;
    for (std::size_t i = 0; i < entries; ++i) {
        const Rgba c = i < colours.size() ? colours[i] : Rgba{9, 9, 9, 9};
        w.u8(c[0]).u8(c[1]).u8(c[2]).u8(c[3]);
    }
    return w.take();
}

constexpr std::uint32_t kDxt1 = fourCC('D', 'X', 'T', '1');
constexpr std::uint32_t kDxt3 = fourCC('D', 'X', 'T', '3');
constexpr std::uint32_t kDxt5 = fourCC('D', 'X', 'T', '5');

const Rgba kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255};

} // namespace

// The smallest fixture: a 4x4 DXT1 texture of one block in four-colour mode (red > blue as 565),
// whose two in-between colours are exact thirds.
TEST(TextureDictionary, AFourByFourDxt1TextureDecodesExactly) {
    // Each pixel takes two bits, lowest first: the low byte 0xE4 is 11 10 01 00 in binary, which
    // gives 0, 1, 2, 3 for the top row.
    const std::string block = dxt1Block(0xF800, 0x001F, 0xFA501BE4); // rows 0123, 3210, 0011, 2233
    TextureFixture t = fixture(9, 0x0200, 16, kDxt1, 0x08, 4, 4, block);
    t.name = "tiny";
    t.mask = "tinya";
    const OneTexture one = readOne(t);
    ASSERT_TRUE(one.dictionary.problems.empty()) << describe(one.dictionary.problems);
    const Texture& tex = one.dictionary.textures[0];
    EXPECT_EQ(tex.name, "tiny");
    EXPECT_EQ(tex.maskName, "tinya");
    EXPECT_EQ(tex.platform, Platform::D3D9);
    EXPECT_EQ(tex.format, PixelFormat::Dxt1);
    EXPECT_EQ(tex.width, 4u);
    EXPECT_EQ(tex.height, 4u);
    EXPECT_EQ(tex.mipCount, 1u);
    EXPECT_EQ(one.dictionary.version.number, 0x36003u);
    EXPECT_EQ(gameOf(one.dictionary.version.number), Game::SanAndreas);
    // The fixture gives no device id, so the 2 is the default of textureDictionary.
    EXPECT_EQ(one.dictionary.deviceId, 2u);
    ASSERT_TRUE(one.image);
    // Index 2 is two parts of the first colour and one of the second, index 3 the reverse: 2 * 255
    // / 3 = 170 and 255 / 3 = 85.
    const Rgba c2{170, 0, 85, 255}, c3{85, 0, 170, 255};
    EXPECT_EQ(pixelsOf(*one.image), (Pixels{kRed, kBlue, c2, c3, c3, c2, kBlue, kRed, kRed, kRed,
                                            kBlue, kBlue, c2, c2, c3, c3}));
}

// Each case is a 2x2 image in one stored layout, with pixels picked so that swapped channels, a
// wrongly used alpha or a wrong nibble order would change the result.
TEST(TextureDictionary, EveryFormatDecodesItsKnownPixelsExactly) {
    const Rgba black{0, 0, 0, 255};
    // The four alphas differ from each other and from 255, so the two PAL8 cases can show whether
    // the palette's alpha was used or replaced by 255.
    const Pixels palette{
        {10, 20, 30, 40}, {50, 60, 70, 80}, {90, 100, 110, 120}, {130, 140, 150, 0}};
    const struct {
        const char* what;
        // The level strings have the s suffix because many contain zero bytes, at which a plain
        // literal turned into a std::string would end. The two PAL4 cases have equal headers and
        // differ in the level's size: four bytes for four pixels is an index a byte, two bytes is
        // two indices a byte. In the packed form 0x23 gives 3 and then 2.
        TextureFixture texture;
        PixelFormat format;
        // Short channels are widened by repeating their top bits, so that the highest value
        // becomes 255. In 565, 0x8410 holds 16, 32 and 16: 16 * 8 + 4 = 132 for five bits and 32 *
        // 4 + 2 = 130 for six. In 4444 a digit is multiplied by 17, so 0x1234 has alpha 17 and the
        // colour 34, 51, 68.
        Pixels pixels;
    } cases[] = {
        {"565",
         fixture(9, 0x0200, 16, 23, 0, 2, 2, u16s({0xF800, 0x07E0, 0x001F, 0x8410})),
         PixelFormat::Rgb565,
         {kRed, {0, 255, 0, 255}, kBlue, {132, 130, 132, 255}}},
        {"1555",
         fixture(9, 0x0100, 16, 25, 1, 2, 2, u16s({0xFC00, 0x03E0, 0x801F, 0x4210})),
         PixelFormat::Argb1555,
         {kRed, {0, 255, 0, 0}, kBlue, {132, 132, 132, 0}}},
        {"4444",
         fixture(9, 0x0300, 16, 26, 1, 2, 2, u16s({0xF800, 0x0F0F, 0x1234, 0xFFFF})),
         PixelFormat::Argb4444,
         {{136, 0, 0, 255}, {255, 0, 255, 0}, {34, 51, 68, 17}, {255, 255, 255, 255}}},
        {"555: the top bit means nothing",
         fixture(9, 0x0A00, 16, 24, 0, 2, 2, u16s({0x7C00, 0x8000, 0x03E0, 0x801F})),
         PixelFormat::Rgb555,
         {kRed, black, {0, 255, 0, 255}, kBlue}},
        {"8888 is B G R A in memory",
         fixture(9, 0x0500, 32, 21, 1, 2, 2,
                 "\x01\x02\x03\x04\xFF\x00\x00\x80\x00\x00\xFF\x00\x10\x20\x30\x40"s),
         PixelFormat::Argb8888,
         {{3, 2, 1, 4}, {0, 0, 255, 128}, {255, 0, 0, 0}, {48, 32, 16, 64}}},
        {"888 in 32 bits: the fourth byte means nothing",
         fixture(8, 0x0600, 32, 0, 0, 2, 2,
                 "\x01\x02\x03\x04\xFF\x00\x00\x80\x00\x00\xFF\x00\x10\x20\x30\x40"s),
         PixelFormat::Rgb888,
         {{3, 2, 1, 255}, {0, 0, 255, 255}, {255, 0, 0, 255}, {48, 32, 16, 255}}},
        {"888 in 24 bits",
         fixture(8, 0x0600, 24, 0, 0, 2, 2, "\x01\x02\x03\xFF\x00\x00\x00\x00\xFF\x10\x20\x30"s),
         PixelFormat::Rgb888,
         {{3, 2, 1, 255}, {0, 0, 255, 255}, {255, 0, 0, 255}, {48, 32, 16, 255}}},
        {"LUM8",
         fixture(9, 0x0400, 8, 50, 0, 2, 2, "\x00\x80\xFF\x10"s),
         PixelFormat::Lum8,
         {{0, 0, 0, 255}, {128, 128, 128, 255}, {255, 255, 255, 255}, {16, 16, 16, 255}}},
        {"PAL8",
         fixture(8, 0x2500, 8, 1, 0, 2, 2, "\x03\x02\x01\x00"s, paletteOf(palette, 256)),
         PixelFormat::Pal8,
         {palette[3], palette[2], palette[1], palette[0]}},
        {"PAL8 of 888: the palette's alpha means nothing",
         fixture(8, 0x2600, 8, 0, 0, 2, 2, "\x03\x02\x01\x00"s, paletteOf(palette, 256)),
         PixelFormat::Pal8,
         {{130, 140, 150, 255}, {90, 100, 110, 255}, {50, 60, 70, 255}, {10, 20, 30, 255}}},
        {"PAL4, an index a byte (its low four bits)",
         fixture(9, 0x4500, 4, 41, 1, 2, 2, "\x03\x12\x01\xF0"s, paletteOf(palette, 16)),
         PixelFormat::Pal4,
         {palette[3], palette[2], palette[1], palette[0]}},
        {"PAL4, two indices a byte, the first in the low nibble",
         fixture(9, 0x4500, 4, 41, 1, 2, 2, "\x23\x01"s, paletteOf(palette, 16)),
         PixelFormat::Pal4,
         {palette[3], palette[2], palette[1], palette[0]}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const OneTexture one = readOne(c.texture);
        // Fatal, because the next line indexes the list. The same holds for the image, which is
        // dereferenced below.
        ASSERT_FALSE(one.dictionary.textures.empty());
        EXPECT_EQ(one.dictionary.textures[0].format, c.format);
        ASSERT_TRUE(one.image) << faultName(one.problem.fault) << " " << partName(one.problem.part);
        EXPECT_EQ(one.image->width, 2u);
        EXPECT_EQ(pixelsOf(*one.image), c.pixels);
    }
}

TEST(TextureDictionary, DxtFormatsAndTheirAlphasDecodeExactly) {
    const Rgba c2{170, 0, 85, 255}, c3{85, 0, 170, 255}, clear{0, 0, 0, 0};
    // DXT1 with the first colour not above the second: three colours and transparent black.
    const std::string punchThrough = dxt1Block(0x001F, 0xF800, 0xFFFF0D0D); // rows 1,3,0,0 ...
    // The byte 0x0D is 00 00 11 01 in binary, so a row has indices 1, 3, 0, 0: red, transparent,
    // blue, blue. The upper two rows use it, while 0xFF makes the lower two fully transparent.
    Pixels punch;
    for (int i = 0; i < 8; ++i)
        punch.push_back(i % 4 == 0 ? kRed : i % 4 == 1 ? clear : kBlue);
    for (int i = 0; i < 8; ++i)
        punch.push_back(clear);
    // DXT3: explicit 4-bit alphas (pixel i's in bits 4i); its colours always have four.
    std::uint64_t alphas = 0;
    // Pixel i gets the alpha value i, which widens to i * 17, so all sixteen possible alphas
    // appear once.
    for (unsigned i = 0; i < 16; ++i)
        alphas |= std::uint64_t{i} << (4 * i);
    // The block has blue first, red second and index 3 everywhere: (blue + 2 * red) / 3 is {170,
    // 0, 85}. In DXT1 the same order of colours would make index 3 transparent, so this also shows
    // that DXT3 ignores the order.
    Pixels dxt3;
    for (unsigned i = 0; i < 16; ++i)
        dxt3.push_back({170, 0, 85, static_cast<std::uint8_t>(i * 17)});
    // DXT5 with the first alpha above the second: eight steps of 36 from 252; not above: six
    // steps of 51 and the two ends 0 and 255.
    std::uint64_t alphaIndices = 0;
    // Indices are three bits wide here. Sixteen pixels run through 0 to 7 twice, so each entry of
    // the alpha table is read in both halves of the block.
    for (unsigned i = 0; i < 16; ++i)
        alphaIndices |= std::uint64_t{i % 8} << (3 * i);
    // Both tables are in index order: the two stored ends come first, then the steps between them.
    // For the first, index 2 is (6 * 252 + 0) / 7 = 216; for the second it is (4 * 0 + 255) / 5 =
    // 51.
    const std::uint8_t eight[] = {252, 0, 216, 180, 144, 108, 72, 36};
    const std::uint8_t six[] = {0, 255, 51, 102, 153, 204, 0, 255};
    Pixels dxt5Eight, dxt5Six;
    for (unsigned i = 0; i < 16; ++i) {
        // Both end colours of the DXT5 blocks are red and the colour indices are 0, so the alpha
        // alone varies.
        dxt5Eight.push_back({kRed[0], kRed[1], kRed[2], eight[i % 8]});
        dxt5Six.push_back({kRed[0], kRed[1], kRed[2], six[i % 8]});
    }
    const struct {
        const char* what;
        // The same format is reached in two ways: platform 9 names it with a four-character code
        // in d3dFormat, platform 8 with the number 1, 3 or 5 in compression.
        TextureFixture texture;
        PixelFormat format;
        Pixels pixels;
    } cases[] = {
        {"DXT1 punch-through (D3D9)", fixture(9, 0x0100, 16, kDxt1, 0x09, 4, 4, punchThrough),
         PixelFormat::Dxt1, punch},
        {"DXT1 (D3D8's number)",
         fixture(8, 0x0200, 16, 0, 1, 4, 4, dxt1Block(0xF800, 0x001F, 0xFA501BE4)),
         PixelFormat::Dxt1,
         {kRed, kBlue, c2, c3, c3, c2, kBlue, kRed, kRed, kRed, kBlue, kBlue, c2, c2, c3, c3}},
        {"DXT3",
         fixture(9, 0x0300, 16, kDxt3, 0x09, 4, 4, dxt3Block(alphas, 0x001F, 0xF800, 0xFFFFFFFF)),
         PixelFormat::Dxt3, dxt3},
        {"DXT3 (D3D8's number)",
         fixture(8, 0x0300, 16, 1, 3, 4, 4, dxt3Block(alphas, 0x001F, 0xF800, 0xFFFFFFFF)),
         PixelFormat::Dxt3, dxt3},
        {"DXT5, eight alphas",
         fixture(9, 0x0300, 16, kDxt5, 0x09, 4, 4,
                 dxt5Block(252, 0, alphaIndices, 0xF800, 0xF800, 0)),
         PixelFormat::Dxt5, dxt5Eight},
        {"DXT5, six alphas",
         fixture(8, 0x0300, 16, 1, 5, 4, 4, dxt5Block(0, 255, alphaIndices, 0xF800, 0xF800, 0)),
         PixelFormat::Dxt5, dxt5Six},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Platform 8 textures are put in a Vice City dictionary and platform 9 ones in a San
        // Andreas dictionary, as in the mip chain test below.
        const OneTexture one =
            readOne(c.texture, c.texture.platform == 8 ? kViceCityVersion : kSanAndreasVersion);
        ASSERT_FALSE(one.dictionary.textures.empty());
        EXPECT_EQ(one.dictionary.textures[0].format, c.format);
        ASSERT_TRUE(one.image);
        EXPECT_EQ(pixelsOf(*one.image), c.pixels);
    }
}

// A dictionary as the games' are: textures of every format, odd sizes, full mip chains, each
// level a colour of its own; read in full and headers-only, every level decoded.
TEST(TextureDictionary, ADictionaryOfEveryFormatWithMipChains) {
    // Channels are 0 or 255 and alpha is 255 throughout, so each colour survives the 4, 5 and
    // 6-bit formats without rounding and can be compared exactly. There is one colour for each
    // level of the longest chain: 32 x 128 has eight.
    const std::vector<Rgba> colours{{255, 0, 0, 255},     {0, 255, 0, 255},   {0, 0, 255, 255},
                                    {255, 255, 0, 255},   {0, 255, 255, 255}, {255, 0, 255, 255},
                                    {255, 255, 255, 255}, {0, 0, 0, 255}};
    const struct {
        TexFormat format;
        PixelFormat read;
        // The sizes include flat, tall and odd ones. In a long chain one side reaches 1 well
        // before the other, and the block formats get levels smaller than their 4x4 block.
        std::uint32_t width, height;
    } kinds[] = {
        {TexFormat::Dxt1, PixelFormat::Dxt1, 64, 32},
        {TexFormat::Dxt3, PixelFormat::Dxt3, 16, 16},
        {TexFormat::Dxt5, PixelFormat::Dxt5, 32, 128},
        {TexFormat::Pal8, PixelFormat::Pal8, 16, 8},
        {TexFormat::Pal4, PixelFormat::Pal4, 8, 8},
        {TexFormat::Rgb565, PixelFormat::Rgb565, 12, 6},
        {TexFormat::Argb1555, PixelFormat::Argb1555, 8, 2},
        {TexFormat::Argb4444, PixelFormat::Argb4444, 4, 4},
        {TexFormat::Rgb555, PixelFormat::Rgb555, 2, 8},
        {TexFormat::Argb8888, PixelFormat::Argb8888, 32, 32},
        {TexFormat::Rgb888, PixelFormat::Rgb888, 5, 3},
    };
    for (const std::uint32_t version : {kGta3Version, kViceCityVersion, kSanAndreasVersion}) {
        SCOPED_TRACE(versionText(version));
        const std::uint32_t platform = version == kSanAndreasVersion ? 9 : 8;
        std::vector<TextureFixture> fixtures;
        for (const auto& k : kinds) {
            // Counts levels until both sides have shifted down to 0. For 64 x 32 the longer side
            // is still 1 at a shift of 6 and gone at 7, so there are seven levels, numbered 0 to
            // 6.
            unsigned levels = 1;
            while ((k.width >> levels) > 0 || (k.height >> levels) > 0)
                ++levels;
            fixtures.push_back(solidTexture("tex_" + std::string(formatName(k.read)), k.format,
                                            platform, k.width, k.height, levels, colours));
        }
        const std::string bytes = padded(textureDictionary(fixtures, version));
        // The same bytes are read at both levels of detail, so any difference in the results comes
        // from the reader and not from the input.
        const auto full = readTextureDictionary(bytesOf(bytes), Detail::Full);
        const auto headers = readTextureDictionary(bytesOf(bytes), Detail::Headers);
        ASSERT_TRUE(full && headers);
        EXPECT_TRUE(full->problems.empty()) << describe(full->problems);
        EXPECT_EQ(full->declaredCount, std::size(kinds));
        ASSERT_EQ(full->textures.size(), std::size(kinds));
        ASSERT_EQ(headers->textures.size(), std::size(kinds));
        for (std::size_t i = 0; i < std::size(kinds); ++i) {
            const Texture& t = full->textures[i];
            SCOPED_TRACE(t.name);
            EXPECT_EQ(t.name, "tex_" + std::string(formatName(kinds[i].read)));
            EXPECT_EQ(t.platform, platform == 9 ? Platform::D3D9 : Platform::D3D8);
            EXPECT_EQ(t.format, kinds[i].read);
            EXPECT_EQ(headers->textures[i].format, kinds[i].read);
            EXPECT_EQ(t.width, kinds[i].width);
            EXPECT_EQ(t.height, kinds[i].height);
            EXPECT_EQ(t.mipCount, fixtures[i].levels.size());
            ASSERT_EQ(t.levels.size(), fixtures[i].levels.size());
            // A headers-only read leaves the list of levels empty although mipCount is known. The
            // loop below therefore runs over the levels of the full read.
            EXPECT_TRUE(headers->textures[i].levels.empty());
            for (unsigned level = 0; level < t.levels.size(); ++level) {
                SCOPED_TRACE(level);
                // The shorter side stays at 1 once it has shifted out: level 6 of 64 x 32 is 1 x
                // 1, not 1 x 0.
                const std::uint32_t w = std::max(1u, kinds[i].width >> level);
                const std::uint32_t h = std::max(1u, kinds[i].height >> level);
                EXPECT_EQ(t.levels[level].width, w);
                EXPECT_EQ(t.levels[level].height, h);
                const auto image = decode(bytesOf(bytes), t, level);
                // With no levels listed, decode has to find the level from the file's bytes
                // itself, and must arrive at the same pixels.
                const auto fromHeaders = decode(bytesOf(bytes), headers->textures[i], level);
                ASSERT_TRUE(image && fromHeaders);
                EXPECT_EQ(image->width, w);
                EXPECT_EQ(image->height, h);
                // A level read from the wrong place would show a neighbour's colour, as each level
                // of a chain has one of its own.
                EXPECT_EQ(pixelsOf(*image),
                          Pixels(std::size_t{w} * h, colours[std::min<std::size_t>(level, 7)]));
                EXPECT_EQ(fromHeaders->rgba, image->rgba);
            }
        }
    }
}

TEST(TextureDictionary, OtherPlatformsAreNamedNotDecoded) {
    TextureFixture xbox = solidTexture("xboxtex", TexFormat::Dxt1, 5, 16, 16, 1, {kRed});
    xbox.mask = "xboxmask";
    TextureFixture strange = solidTexture("strange", TexFormat::Dxt1, 77, 16, 16, 1, {kRed});
    // The dictionary is put together by hand because its textures come from different writers. Its
    // first chunk holds the number of textures, 3, and the device id, 6, as two 16-bit values.
    std::string body = rwChunk(0x01, ByteWriter().u16(3).u16(6).bytes()) +
                       ps2TextureNative("ps2tex", "ps2mask") + textureNative(xbox) +
                       textureNative(strange) + rwChunk(0x03, "");
    const std::string bytes = rwChunk(0x16, body);
    const auto d = readTextureDictionary(bytesOf(bytes));
    ASSERT_TRUE(d);
    // An unsupported platform is not damage: it is recorded in the texture's own problem, and the
    // dictionary's list stays empty.
    EXPECT_TRUE(d->problems.empty()) << describe(d->problems);
    EXPECT_EQ(d->deviceId, 6u);
    ASSERT_EQ(d->textures.size(), 3u);
    const struct {
        const char* name;
        const char* mask;
        Platform platform;
        // The PS2 id is text: the bytes 50 53 32 00 read as a little-endian number give
        // 0x00325350.
        std::uint32_t id;
    } expected[] = {{"ps2tex", "ps2mask", Platform::PS2, 0x00325350},
                    {"xboxtex", "xboxmask", Platform::Xbox, 5},
                    {"", "", Platform::Unknown, 77}}; // an unknown layout: not even its names
    for (std::size_t i = 0; i < 3; ++i) {
        const Texture& t = d->textures[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(t.name, expected[i].name);
        EXPECT_EQ(t.maskName, expected[i].mask);
        EXPECT_EQ(t.platform, expected[i].platform);
        EXPECT_EQ(t.platformId, expected[i].id);
        // Fatal, because the optional is dereferenced on the next line.
        ASSERT_TRUE(t.problem);
        EXPECT_EQ(t.problem->fault, Fault::Unsupported);
        Problem why{};
        // The texture can still be handed to decode, which must refuse it with the same fault
        // instead of guessing at the pixels.
        EXPECT_FALSE(decode(bytesOf(bytes), t, 0, &why));
        EXPECT_EQ(why.fault, Fault::Unsupported);
    }
    EXPECT_EQ(d->textures[1].width, 16u); // the Xbox header is the PC's
}

TEST(TextureDictionary, DictionariesBefore36CountInFourBytes) {
    const std::string bytes = textureDictionary(
        {solidTexture("a", TexFormat::Rgb565, 8, 2, 2, 1, {kRed})}, kViceCityVersion);
    const auto d = readTextureDictionary(bytesOf(bytes));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->declaredCount, 1u);
    // With the count taking all four bytes there is no room for a device id, which is then
    // reported as 0.
    EXPECT_EQ(d->deviceId, 0u);
    EXPECT_EQ(gameOf(d->version.number), Game::ViceCity);
    EXPECT_TRUE(d->problems.empty()) << describe(d->problems);
}

TEST(TextureDictionary, AThumbnailTakesTheSmallestLevelBigEnough) {
    const TextureFixture t = solidTexture("m", TexFormat::Dxt1, 9, 256, 128, 9, {kRed});
    const std::string bytes = textureDictionary({t});
    // Headers-only textures have no level list, so the choice has to work from the size and the
    // number of mips alone.
    for (const Detail detail : {Detail::Full, Detail::Headers}) {
        const auto d = readTextureDictionary(bytesOf(bytes), detail);
        ASSERT_TRUE(d);
        const Texture& tex = d->textures.at(0);
        // The shorter side has to reach the asked length: level 2 is 64 x 32 and too small for 64,
        // so level 1 is taken. For 1, halving seven times gives 2 x 1.
        EXPECT_EQ(levelForSide(tex, 64), 1u);  // 128 x 64
        EXPECT_EQ(levelForSide(tex, 1), 7u);   // 2 x 1
        EXPECT_EQ(levelForSide(tex, 512), 0u); // none is big enough: the full size
    }
}

// A model's chunk and empty input both give no value, which is different from a valid dictionary
// that holds no textures.
TEST(TextureDictionary, NoDictionaryIsNoDictionary) {
    EXPECT_FALSE(readTextureDictionary(bytesOf(clumpChunk({}))));
    EXPECT_FALSE(readTextureDictionary(bytesOf("")));
}

TEST(TextureDictionary, CompressedFormatsNotDecodedAreNotTakenForColours) {
    // Sixteen bytes are one 4x4 block of these formats. The content is arbitrary, since decode
    // must refuse the texture before its pixels matter.
    const std::string block(16, '\x55');
    const struct {
        const char* what;
        // All three have the raster format 0x0300, which on its own means 4444 in the exact-pixel
        // test above. The reader has to let the four-character code or the DXT number overrule it,
        // or compressed blocks would come out as 16-bit colours.
        TextureFixture texture;
    } cases[] = {
        {"DXT2 (D3D9)", fixture(9, 0x0300, 16, fourCC('D', 'X', 'T', '2'), 0x09, 4, 4, block)},
        {"DXT4 without the compressed flag (D3D9)",
         fixture(9, 0x0300, 16, fourCC('D', 'X', 'T', '4'), 0x01, 4, 4, block)},
        {"DXT2 (D3D8's number)", fixture(8, 0x0300, 16, 1, 2, 4, 4, block)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const OneTexture one = readOne(c.texture);
        ASSERT_FALSE(one.dictionary.textures.empty());
        // The header itself is well formed, so the texture is listed with an unknown format and
        // the dictionary has no problem. The fault appears when decoding is tried.
        EXPECT_EQ(one.dictionary.textures[0].format, PixelFormat::Unknown);
        EXPECT_FALSE(one.image);
        EXPECT_EQ(one.problem.fault, Fault::Unsupported);
        EXPECT_TRUE(one.dictionary.problems.empty()) << describe(one.dictionary.problems);
    }
}
