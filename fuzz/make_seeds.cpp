// Writes the seed corpus of the fuzz targets: a few small archives of both layouts, sound and
// damaged, each as the targets decode their input (read, write, and delete and rename); and the
// games' files the readers take (txd, dff, col), sound, of each version, and damaged. Run by
// fuzz/make-seeds; the output is checked in.

#include "tests/support/archive_builder.h"
#include "tests/support/game_files.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace korvex;
using test::ArchiveBuilder;
using test::pattern;

namespace {

// `build` fills a fresh builder and `pair` picks the layout it is written in. The name becomes the
// seed's file name, with a suffix for the write and manage targets.
struct Seed {
    const char* name;
    bool pair;
    std::function<void(ArchiveBuilder&)> build;
};

std::vector<Seed> seeds() {
    return {
        {"single-three", false,
         [](ArchiveBuilder& b) {
             // The last argument is the 2048-byte block where the data starts. 3000 bytes fill
             // blocks 1 and 2, so block 3 and blocks 5 to 8 are left as gaps.
             b.add("car.dff", pattern(3000, 1), 1)
                 .add("wheel.txd", pattern(100, 2), 4)
                 .add("body.col", pattern(5000, 3), 9);
         }},
        {"pair-holes", true,
         [](ArchiveBuilder& b) {
             // Data at blocks 2-3, 6 and 8-10 leaves holes before, between and after the second
             // entry; block 0 is free because the directory is a file of its own.
             b.add("a.dff", pattern(4000, 1), 2)
                 .add("b.txd", pattern(10, 2), 6)
                 .add("c.col", pattern(6000, 3), 8);
         }},
        {"single-full-directory", false,
         [](ArchiveBuilder& b) {
             // 63 records fill block 0; all but the lowest share one block, to stay small.
             b.add("low.dff", pattern(2048, 9), 1).add("e1.dff", pattern(100, 1), 2);
             // Two records were added above, and these 61 bring the directory to 63.
             for (int i = 2; i < 63; ++i)
                 b.addRecord(2, 1, "e" + std::to_string(i) + ".dff");
         }},
        {"single-overlapping", false,
         [](ArchiveBuilder& b) {
             // The first entry covers blocks 1 to 3, so a record at block 2 points into the middle
             // of it.
             b.add("outer.dff", pattern(3 * 2048, 4), 1)
                 .addRecord(2, 1, "inner.dff")
                 .add("last.txd", pattern(10, 5), 5);
         }},
        {"pair-over-end", true,
         [](ArchiveBuilder& b) {
             // Offset and size each reach the 32-bit limit once; in both records their sum wraps
             // to 0 in 32 bits.
             b.add("a.dff", pattern(100, 1), 0)
                 .addRecord(1, 0xFFFFFFFFu, "huge.dff")
                 .addRecord(0xFFFFFFFFu, 1, "far.dff");
         }},
        {"single-count-past-end", false,
         [](ArchiveBuilder& b) { b.add("a.dff", pattern(100, 1), 1).count(1000); }},
        {"single-names", false,
         [](ArchiveBuilder& b) {
             // Names that are awkward as text or as a path: 24 characters long, one leading to the
             // parent folder, one with a slash, one with a terminal escape, and an empty one.
             b.add("twenty-four-bytes-long!!", pattern(10, 1), 1)
                 .add("../up", pattern(10, 2), 2)
                 .add("a/b", pattern(10, 3), 3)
                 .add("\x1b[31mred", pattern(10, 4), 4)
                 .addRecord(5, 1, "");
         }},
        {"pair-empty", true, [](ArchiveBuilder&) {}},
    };
}

// The games' files, each a small one of its kind; the fuzzer finds its way from these.
std::vector<std::pair<std::string, std::string>> textureSeeds() {
    using test::Rgba;
    using test::TexFormat;
    // Alpha is full, about half and zero, so formats with few or no alpha bits have something to
    // lose.
    const std::vector<Rgba> colours{{255, 0, 0, 255}, {0, 255, 0, 128}, {0, 0, 255, 0}};
    std::vector<std::pair<std::string, std::string>> seeds;
    seeds.emplace_back("dxt1-4x4", test::textureDictionary({test::solidTexture(
                                       "tiny", TexFormat::Dxt1, 9, 4, 4, 1, colours)}));
    std::vector<test::TextureFixture> sa, vc;
    const TexFormat formats[] = {TexFormat::Dxt1,     TexFormat::Dxt3,     TexFormat::Dxt5,
                                 TexFormat::Pal8,     TexFormat::Pal4,     TexFormat::Rgb565,
                                 TexFormat::Argb1555, TexFormat::Argb4444, TexFormat::Rgb555,
                                 TexFormat::Argb8888, TexFormat::Rgb888};
    unsigned n = 0;
    for (const TexFormat f : formats) {
        // Widths cycle through 4, 8 and 16 and heights through 8 and 4, so the first six formats
        // meet all six pairings.
        const std::uint32_t w = 4u << (n % 3), h = 8u >> (n % 2);
        sa.push_back(test::solidTexture("sa" + std::to_string(n), f, 9, w, h, 3, colours));
        // The sides are swapped against the San Andreas texture, which also gives shapes taller
        // than they are wide.
        vc.push_back(test::solidTexture("vc" + std::to_string(n), f, 8, h, w, 2, colours));
        ++n;
    }
    seeds.emplace_back("every-format-sa", test::textureDictionary(sa));
    seeds.emplace_back("every-format-vc", test::textureDictionary(vc, test::kViceCityVersion));
    // Put together by hand: a Struct with count 1 and device id 6 in the two-field form used from
    // 3.6 on, then the texture and an empty Extension.
    const std::string ps2 =
        test::rwChunk(0x16, test::rwChunk(0x01, test::ByteWriter().u16(1).u16(6).bytes()) +
                                test::ps2TextureNative("ps2", "ps2a") + test::rwChunk(0x03, ""));
    seeds.emplace_back("ps2", ps2);
    std::string cut = test::textureDictionary(sa);
    // Half the bytes are gone while the top chunk still states its full size, which leads the
    // reader down its path for cut chunks.
    cut.resize(cut.size() / 2);
    seeds.emplace_back("cut", cut);
    return seeds;
}

std::vector<std::pair<std::string, std::string>> modelSeeds() {
    test::ClumpFixture triangle;
    triangle.frames = {{"root", -1}};
    triangle.geometries = {{.materials = {{.texture = "tex", .mask = "texa"}}}};
    triangle.atomics = {{0, 0}};
    test::ClumpFixture car;
    // The number is the parent frame's index, -1 for the root: a chain of three whose last frame
    // has no name.
    car.frames = {{"car", -1}, {"chassis", 0}, {"", 1}};
    // Two materials serve three slots: each -1 stands for the next material of the list, and 0
    // refers back to the first.
    car.geometries = {{.format = 0x02 | 0x04 | 0x08 | 0x10,
                       .vertices = 6,
                       .triangles = 4,
                       .materials = {{.texture = "body"}, {.colour = {1, 2, 3, 4}}},
                       .materialIndices = {-1, 0, -1}},
                      {.format = 0x02 | 0x80,
                       .vertices = 3,
                       .triangles = 1,
                       .materials = {{.texture = "wheel"}}}};
    // Frame index, then geometry index: the chassis carries the first geometry and the unnamed
    // frame the second.
    car.atomics = {{1, 0}, {2, 1}};
    car.lights = 1;
    car.collision =
        test::collisionModel({.version = 3, .name = "car", .boxes = {{{-1, -1, -1}, {1, 1, 1}}}});
    // A copy, so the plain triangle stays as it is for the two-clump seed below.
    test::ClumpFixture old = triangle;
    old.nestedGeometries = true;
    std::vector<std::pair<std::string, std::string>> seeds;
    seeds.emplace_back("triangle", test::clumpChunk(triangle));
    seeds.emplace_back("car-sa", test::clumpChunk(car));
    // The embedded collision belongs to the San Andreas car alone; it has to go before the same
    // fixture is written with the older versions' stamps.
    car.collision.clear();
    seeds.emplace_back("car-gta3", test::clumpChunk(car, test::kGta3Version));
    seeds.emplace_back("car-vc", test::clumpChunk(car, test::kViceCityVersion));
    seeds.emplace_back("nested-302", test::clumpChunk(old, 0x30200));
    // A chunk that is no clump comes first, so the reader has to get past it to find the two
    // models.
    seeds.emplace_back("two-clumps",
                       test::rwChunk(0x2B, test::rwChunk(0x01, std::string(4, '\0'))) +
                           test::clumpChunk(triangle) + test::clumpChunk(triangle));
    return seeds;
}

std::vector<std::pair<std::string, std::string>> collisionSeeds() {
    std::vector<std::pair<std::string, std::string>> seeds;
    seeds.emplace_back("box-col1",
                       test::collisionModel(
                           {.version = 1, .name = "crate", .boxes = {{{-1, -1, -1}, {1, 1, 1}}}}));
    // One file of three models for each version, so that moving from one model to the next is
    // covered as well.
    for (const unsigned version : {1u, 2u, 3u, 4u}) {
        std::string file;
        for (unsigned n = 0; n < 3; ++n) {
            test::ColModelFixture m{.version = version,
                                    .name = "m" + std::to_string(n),
                                    .modelId = static_cast<std::uint16_t>(n)};
            m.spheres = {{{0, 0, 0}, 1}};
            m.boxes = {{{0, 0, 0}, {1, 1, 1}}};
            m.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
            // Two triangles sharing the edge between vertices 1 and 2, together a unit square.
            m.faces = {{0, 1, 2}, {1, 3, 2}};
            // Optional parts are spread out: model 1 has face groups from version 2 on, model 2 a
            // shadow mesh from version 3 on, and model 0 stays plain.
            if (version >= 2 && n == 1) m.faceGroups = 1;
            if (version >= 3 && n == 2) {
                // Faces index their own mesh's vertices, so both are copied together and the
                // indices stay in range.
                m.shadowVertices = m.vertices;
                m.shadowFaces = m.faces;
            }
            // Joined with nothing in between: the collision fuzzer expects each model to start
            // where the previous one ends.
            file += test::collisionModel(m);
        }
        seeds.emplace_back("three-col" + std::to_string(version), file);
    }
    return seeds;
}

// A file that is not there counts as empty, so the seed is made all the same.
std::string bytesOf(const std::string& path) {
    return std::filesystem::exists(path) ? test::readFile(path) : std::string();
}

// Appends the lowest byte first, the order in which decode in fuzz_input.h puts numbers together:
// 3000 in two bytes is B8 0B. Bits above the given width are dropped, so a two-byte length has to
// stay below 65536.
void put(std::string& s, std::size_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        s.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
}

} // namespace

// Takes the corpus folder as its single argument and makes one folder in it for each target.
int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::filesystem::path out = argv[1];
    std::filesystem::create_directories(out / "read");
    std::filesystem::create_directories(out / "write");
    std::filesystem::create_directories(out / "manage");
    // These are written as bare file contents: the model and collision targets pass their whole
    // input to the reader, with no flag byte in front.
    const struct {
        const char* folder;
        std::vector<std::pair<std::string, std::string>> seeds;
    } files[] = {{"txd", textureSeeds()}, {"dff", modelSeeds()}, {"col", collisionSeeds()}};
    for (const auto& kind : files) {
        std::filesystem::create_directories(out / kind.folder);
        for (const auto& [name, bytes] : kind.seeds)
            test::writeFile((out / kind.folder / name).string(), bytes);
    }
    // The builder writes to disk, so each archive goes through this folder and is read back before
    // the seeds are put together.
    test::TempDir tmp;
    for (const Seed& seed : seeds()) {
        ArchiveBuilder b;
        seed.build(b);
        std::string img, dir;
        if (seed.pair) {
            b.writePair(tmp.file("s.img"), tmp.file("s.dir"));
            img = bytesOf(tmp.file("s.img"));
            dir = bytesOf(tmp.file("s.dir"));
        } else {
            b.writeSingleFile(tmp.file("s.img"));
            img = bytesOf(tmp.file("s.img"));
        }
        // Bit 0 is the layout. The other bits stay clear, and since a set bit turns a write option
        // off, every seed starts with all five on.
        std::string head(1, seed.pair ? '\x01' : '\x00');
        if (seed.pair) {
            // Only for a pair, because decode looks for a .dir length only when bit 0 is set; a
            // single file's .img follows the flags and the target's own fields directly.
            put(head, dir.size(), 2);
            head += dir;
        }
        test::writeFile((out / "read" / seed.name).string(), head + img);
        // Written twice: a new 3000-byte file, and a 9000-byte one over the first record.
        std::string added = head, replaced = head;
        // The length comes before the name byte, as decode reads them. Both strings are copies, so
        // `head` is still bare for the manage seeds below.
        put(added, 3000, 2);
        added.push_back('\xFF');
        // 9000 bytes need five blocks. In "single-three" the first entry has two and the next
        // begins at block 4, so the new data cannot stay in place.
        put(replaced, 9000, 2);
        replaced.push_back('\x00');
        test::writeFile((out / "write" / (std::string(seed.name) + "-add")).string(), added + img);
        test::writeFile((out / "write" / (std::string(seed.name) + "-replace")).string(),
                        replaced + img);
        // Managed three ways: the first three slots deleted, slot 0 renamed to a new name, and
        // slot 0 renamed to slot 1's name.
        const struct {
            const char* suffix;
            std::uint8_t operation;
            std::uint16_t slots;
        } managed[] = {{"-delete", 0, 0x0007}, {"-rename", 1, 0}, {"-rename-taken", 1 | 1 << 1, 0}};
        for (const auto& m : managed) {
            std::string bytes = head;
            bytes.push_back(static_cast<char>(m.operation));
            put(bytes, m.slots, 2);
            // Written for a deletion as well: decode takes this byte for every manage input and
            // would otherwise use up the first byte of the .img.
            bytes.push_back('\0'); // the slot renamed
            test::writeFile((out / "manage" / (std::string(seed.name) + m.suffix)).string(),
                            bytes + img);
        }
    }
    return 0;
}
