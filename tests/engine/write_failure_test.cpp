// The failure tables of writing a file into an archive, through the platform seam: every file
// operation of one addOrReplace is made to fail in turn (or, for writes, to come up short). After
// each failure the archive on disk still opens, agrees with memory, has lost nothing that the
// failing step was not allowed to touch, and a retry of the same file completes it.

#include "engine/archive.h"
#include "engine/names.h"
#include "platform/error.h"
#include "platform/seam.h"
#include "tests/engine/engine_test_util.h"
#include "tests/support/archive_builder.h"
#include "tests/support/fault_sweep.h"

#include <functional>
#include <gtest/gtest.h>

using namespace korvex;
using engine::Archive;
using engine::Record;
using platform::FileOp;
using test::ArchiveBuilder;
using test::padded;
using test::pattern;
using test::recordBytes;
using test::sameBytes;
using test::TempDir;

namespace {

struct Scenario {
    const char* what;
    bool single;
    engine::WriteOptions options;
    std::function<void(ArchiveBuilder&, std::vector<std::string>& data)> build;
    std::string name;   // the file written
    std::size_t length; // its length
    bool inPlace;       // its entry's old data may be partly overwritten by a failure
};

engine::WriteOptions opts(bool gaps, bool zeroPad, bool zeroFill) {
    engine::WriteOptions o;
    o.reuseGaps = gaps;
    o.zeroPad = zeroPad;
    o.zeroFill = zeroFill;
    return o;
}

std::vector<Scenario> scenarios() {
    return {
        {"single-file addition that grows the directory", true, opts(true, true, true),
         [](ArchiveBuilder& b, std::vector<std::string>& d) {
             d.push_back(pattern(2 * 2048, 100));
             b.add("low.dff", d.back(), 1);
             for (unsigned i = 1; i < 63; ++i) {
                 d.push_back(pattern(1500, i));
                 b.add("e" + std::to_string(i) + ".dff", d.back(), 2 + i);
             }
         },
         "new.dff", 3000, false},
        {"single-file addition that grows the directory, zeroPad and zeroFill off", true,
         opts(true, false, false),
         [](ArchiveBuilder& b, std::vector<std::string>& d) {
             d.push_back(pattern(2048, 100));
             b.add("low.dff", d.back(), 1);
             for (unsigned i = 1; i < 63; ++i) {
                 d.push_back(pattern(1500, i));
                 b.add("e" + std::to_string(i) + ".dff", d.back(), 1 + i);
             }
         },
         "new.dff", 3000, false},
        {"pair addition at the end, zeroPad off", false, opts(false, false, true),
         [](ArchiveBuilder& b, std::vector<std::string>& d) {
             d = {pattern(5000, 1), pattern(100, 2), pattern(2048, 3)};
             b.add("a.dff", d[0], 0).add("b.dff", d[1], 5).add("c.dff", d[2], 3);
         },
         "new.dff", 3000, false},
        {"single-file replacement in place", true, opts(true, true, true),
         [](ArchiveBuilder& b, std::vector<std::string>& d) {
             d = {pattern(3000, 1), pattern(8192, 2), pattern(100, 3)};
             b.add("a.dff", d[0], 1).add("car.dff", d[1], 3).add("b.dff", d[2], 7);
         },
         "car.dff", 700, true},
        {"pair relocation into a gap, zeroing the old stretch", false, opts(true, true, true),
         [](ArchiveBuilder& b, std::vector<std::string>& d) {
             d = {pattern(2048, 1), pattern(2048, 2), pattern(100, 3)};
             b.add("a.dff", d[0], 0).add("car.dff", d[1], 1).add("b.dff", d[2], 9);
         },
         "car.dff", 5000, false},
        {"single-file relocation of an entry that shares blocks", true, opts(true, false, true),
         [](ArchiveBuilder& b, std::vector<std::string>& d) {
             d = {pattern(3 * 2048, 1), pattern(3 * 2048, 1).substr(2048, 2048), pattern(100, 3)};
             b.add("car.dff", d[0], 1).addRecord(2, 1, "inside.dff").add("b.dff", d[2], 4);
         },
         "car.dff", 7000, false},
    };
}

struct Fixture {
    TempDir tmp;
    std::string img, dir, file;
    std::string newData;
    std::vector<std::string> data; // by slot, as built
    Record original[64];
    std::size_t count = 0;
};

void prepare(const Scenario& s, Fixture& fx) {
    fx.img = fx.tmp.file("a.img");
    fx.dir = fx.tmp.file("a.dir");
    fx.file = fx.tmp.file(s.name);
    ArchiveBuilder b;
    fx.data.clear();
    s.build(b, fx.data);
    if (s.single)
        b.writeSingleFile(fx.img);
    else
        b.writePair(fx.img, fx.dir);
    fx.newData = pattern(s.length, 999);
    test::writeFile(fx.file, fx.newData);
    fx.count = b.records().size();
    for (std::size_t i = 0; i < fx.count; ++i)
        fx.original[i] = b.records()[i];
}

// The archive on disk holds every entry's data as it must after a completed write.
void expectCompleted(const Scenario& s, const Fixture& fx) {
    Archive again;
    ASSERT_TRUE(again.open(fx.img, false));
    const auto target = again.find(s.name);
    ASSERT_TRUE(target);
    EXPECT_EQ(again.records().size(), fx.count + (*target == fx.count ? 1 : 0));
    for (std::uint32_t slot = 0; slot < again.records().size(); ++slot) {
        SCOPED_TRACE(slot);
        const std::string bytes = test::entryData(again, slot);
        if (slot == *target)
            EXPECT_TRUE(sameBytes(bytes.substr(0, s.length), fx.newData));
        else
            EXPECT_TRUE(sameBytes(bytes, padded(fx.data[slot])));
    }
}

} // namespace

TEST(WriteFailures, EveryOperationFailsInTurn) {
    const std::vector<FileOp> kinds = {FileOp::Open, FileOp::Size, FileOp::Read, FileOp::Seek,
                                       FileOp::Write};
    for (const Scenario& s : scenarios()) {
        SCOPED_TRACE(s.what);
        // A clean run: how many operations of each kind, and the record it ends with.
        std::vector<unsigned> counts;
        Record finalRecord;
        {
            Fixture fx;
            prepare(s, fx);
            Archive f;
            ASSERT_TRUE(f.open(fx.img, true));
            f.setOptions(s.options);
            counts =
                test::countOperations(kinds, [&] { ASSERT_TRUE(f.addOrReplace(s.name, fx.file)); });
            finalRecord = f.records()[*f.find(s.name)];
            f.close(); // a writer holds the archive exclusively while open
            expectCompleted(s, fx);
        }
        // 16 bytes: a record comes out half written, a 4-byte header word whole
        test::failEachOperationInTurn(kinds, counts, 16, [&](const test::SweptFault& swept) {
            Fixture fx;
            prepare(s, fx);
            Archive f;
            ASSERT_TRUE(f.open(fx.img, true));
            f.setOptions(s.options);
            const auto targetBefore = f.find(s.name);
            const std::uint32_t target =
                targetBefore.value_or(static_cast<std::uint32_t>(fx.count));
            bool ok;
            {
                platform::ScopedFault armed(swept.fault);
                ok = f.addOrReplace(s.name, fx.file);
            }
            if (ok) {
                EXPECT_TRUE(swept.shortWrite); // only a short write that covered its request
                f.close();
                expectCompleted(s, fx);
                return;
            }
            EXPECT_EQ(platform::lastError(), swept.fault.error);
            // recorded on the stream that failed; neither failed: the file being read
            if (f.directoryFile().fail())
                EXPECT_EQ(f.error().path, fx.dir);
            else if (f.dataFile().fail())
                EXPECT_EQ(f.error().path, fx.img);
            else
                EXPECT_EQ(f.error().path, fx.file);

            // Memory: nothing appended; entries other than the target may only have moved
            // (directory growth); the target is as it was or complete (zeros still due).
            ASSERT_EQ(f.records().size(), fx.count);
            bool targetDone = false;
            for (std::uint32_t slot = 0; slot < fx.count; ++slot) {
                SCOPED_TRACE(slot);
                const Record& now = f.records()[slot];
                const Record& was = fx.original[slot];
                if (slot == target && recordBytes(now) == recordBytes(finalRecord) &&
                    recordBytes(now) != recordBytes(was)) {
                    targetDone = true;
                    continue;
                }
                EXPECT_EQ(now.size, was.size);
                EXPECT_EQ(std::string(now.name, 24), std::string(was.name, 24));
                if (slot == target) {
                    EXPECT_EQ(now.offset, was.offset);
                }
                EXPECT_EQ(f.find(engine::recordName(now)).value_or(UINT32_MAX) >= slot, true);
            }

            // Disk: opens, agrees with memory (the target's record may be half written).
            f.close();
            {
                Archive disk;
                ASSERT_TRUE(disk.open(fx.img, false));
                ASSERT_EQ(disk.records().size(), fx.count);
                for (std::uint32_t slot = 0; slot < fx.count; ++slot) {
                    SCOPED_TRACE(slot);
                    const std::string onDisk = recordBytes(disk.records()[slot]);
                    const std::string inMemory = recordBytes(f.records()[slot]);
                    const std::string bytes = test::entryData(disk, slot);
                    if (onDisk != inMemory) {
                        // A record whose write failed part-way. It keeps its name, and
                        // wherever it points the data are whole.
                        EXPECT_EQ(std::string(disk.records()[slot].name, 24),
                                  std::string(fx.original[slot].name, 24));
                        if (slot == target && s.inPlace) continue;
                        const bool isNew =
                            slot == target && bytes.substr(0, s.length) == fx.newData;
                        EXPECT_TRUE(isNew || bytes == padded(fx.data[slot]));
                        continue;
                    }
                    if (slot == target && targetDone) {
                        EXPECT_TRUE(sameBytes(bytes.substr(0, s.length), fx.newData));
                    } else if (slot != target || !s.inPlace) {
                        EXPECT_TRUE(sameBytes(bytes, padded(fx.data[slot])));
                    }
                }
            }

            // A retry of the same file completes it, without a second entry.
            Archive retry;
            ASSERT_TRUE(retry.open(fx.img, true));
            retry.setOptions(s.options);
            ASSERT_TRUE(retry.addOrReplace(s.name, fx.file));
            retry.close();
            expectCompleted(s, fx);
        });
    }
}

// A retry in the same object, as the Replace command does it: clear both streams and call again.
TEST(WriteFailures, RetryAfterAFailedZeroFillReplacesInPlace) {
    const Scenario s = scenarios()[4];
    Fixture fx;
    prepare(s, fx);
    Archive f;
    ASSERT_TRUE(f.open(fx.img, true));
    f.setOptions(s.options);
    // writes: data, the zeros after them, the record, then the zeros over the old stretch
    {
        platform::ScopedFault fault({FileOp::Write, 4, platform::kErrorIoDevice});
        EXPECT_FALSE(f.addOrReplace(s.name, fx.file));
    }
    EXPECT_EQ(f.error().path, fx.img);
    const Record moved = f.records()[1];
    EXPECT_NE(moved.offset, fx.original[1].offset); // moved, in memory and on disk
    f.clearErrors();
    ASSERT_TRUE(f.addOrReplace(s.name, fx.file));
    EXPECT_EQ(f.records()[1].offset, moved.offset);
    f.close();
    expectCompleted(s, fx);
}
