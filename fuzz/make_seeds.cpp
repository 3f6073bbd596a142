// Writes the seed corpus of the fuzz targets: a few small archives of both layouts, sound and
// damaged, each as the targets decode their input (read, write, and delete and rename). Run by
// fuzz/make-seeds; the output is checked in.

#include "tests/support/archive_builder.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace korvex;
using test::ArchiveBuilder;
using test::pattern;

namespace {

struct Seed {
    const char* name;
    bool pair;
    std::function<void(ArchiveBuilder&)> build;
};

std::vector<Seed> seeds() {
    return {
        {"single-three", false,
         [](ArchiveBuilder& b) {
             b.add("car.dff", pattern(3000, 1), 1)
                 .add("wheel.txd", pattern(100, 2), 4)
                 .add("body.col", pattern(5000, 3), 9);
         }},
        {"pair-holes", true,
         [](ArchiveBuilder& b) {
             b.add("a.dff", pattern(4000, 1), 2)
                 .add("b.txd", pattern(10, 2), 6)
                 .add("c.col", pattern(6000, 3), 8);
         }},
        {"single-full-directory", false,
         [](ArchiveBuilder& b) {
             // 63 records fill block 0; all but the lowest share one block, to stay small.
             b.add("low.dff", pattern(2048, 9), 1).add("e1.dff", pattern(100, 1), 2);
             for (int i = 2; i < 63; ++i)
                 b.addRecord(2, 1, "e" + std::to_string(i) + ".dff");
         }},
        {"single-overlapping", false,
         [](ArchiveBuilder& b) {
             b.add("outer.dff", pattern(3 * 2048, 4), 1)
                 .addRecord(2, 1, "inner.dff")
                 .add("last.txd", pattern(10, 5), 5);
         }},
        {"pair-over-end", true,
         [](ArchiveBuilder& b) {
             b.add("a.dff", pattern(100, 1), 0)
                 .addRecord(1, 0xFFFFFFFFu, "huge.dff")
                 .addRecord(0xFFFFFFFFu, 1, "far.dff");
         }},
        {"single-count-past-end", false,
         [](ArchiveBuilder& b) { b.add("a.dff", pattern(100, 1), 1).count(1000); }},
        {"single-names", false,
         [](ArchiveBuilder& b) {
             b.add("twenty-four-bytes-long!!", pattern(10, 1), 1)
                 .add("../up", pattern(10, 2), 2)
                 .add("a/b", pattern(10, 3), 3)
                 .add("\x1b[31mred", pattern(10, 4), 4)
                 .addRecord(5, 1, "");
         }},
        {"pair-empty", true, [](ArchiveBuilder&) {}},
    };
}

std::string bytesOf(const std::string& path) {
    return std::filesystem::exists(path) ? test::readFile(path) : std::string();
}

void put(std::string& s, std::size_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        s.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::filesystem::path out = argv[1];
    std::filesystem::create_directories(out / "read");
    std::filesystem::create_directories(out / "write");
    std::filesystem::create_directories(out / "manage");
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
        std::string head(1, seed.pair ? '\x01' : '\x00');
        if (seed.pair) {
            put(head, dir.size(), 2);
            head += dir;
        }
        test::writeFile((out / "read" / seed.name).string(), head + img);
        // Written twice: a new 3000-byte file, and a 9000-byte one over the first record.
        std::string added = head, replaced = head;
        put(added, 3000, 2);
        added.push_back('\xFF');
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
            bytes.push_back('\0'); // the slot renamed
            test::writeFile((out / "manage" / (std::string(seed.name) + m.suffix)).string(),
                            bytes + img);
        }
    }
    return 0;
}
