// File names that differ only in case, which only POSIX file systems tell apart.

#include "engine/archive.h"
#include "tests/support/archive_builder.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace korvex;
using engine::Archive;
using test::ArchiveBuilder;
using test::TempDir;
using test::writeFile;

TEST(Open, DirectoryFileNamedInAnotherCase) {
    TempDir tmp;
    ArchiveBuilder().add("a.dff", "x").writePair(tmp.file("GTA3.IMG"), tmp.file("GTA3.DIR"));
    writeFile(tmp.file("gta3.DIR"), ""); // another candidate, later in byte order
    Archive f;
    ASSERT_TRUE(f.open(tmp.file("GTA3.IMG"), false));
    EXPECT_EQ(f.directoryPath(), tmp.file("GTA3.DIR"));
    EXPECT_EQ(f.records().size(), 1u);

    writeFile(tmp.file("GTA3.dir"), ""); // the exact derived name wins
    ASSERT_TRUE(f.open(tmp.file("GTA3.IMG"), false));
    EXPECT_EQ(f.directoryPath(), tmp.file("GTA3.dir"));
    EXPECT_TRUE(f.records().empty());
}

// Another program cuts the directory file short while its records are mapped: the records past
// its new end read as zeros instead of ending the process.
TEST(Open, MappedDirectoryCutShortReadsAsZeros) {
    TempDir tmp;
    ArchiveBuilder b;
    for (int i = 0; i < 5000; ++i) b.addRecord(static_cast<std::uint32_t>(i), 1, "e" + std::to_string(i));
    b.writePair(tmp.file("a.img"), tmp.file("a.dir"));
    engine::mapDirectoriesForReading(true);
    Archive f;
    const bool opened = f.open(tmp.file("a.img"), false);
    engine::mapDirectoriesForReading(false);
    ASSERT_TRUE(opened);
    ASSERT_TRUE(engine::recordsAreMapped(f.records()));
    EXPECT_EQ(f.records()[4999].offset, 4999u);
    std::filesystem::resize_file(tmp.file("a.dir"), 32 * 100); // keeps the first page
    EXPECT_EQ(f.records()[0].offset, 0u);
    EXPECT_EQ(f.records()[4999].offset, 0u);
    EXPECT_EQ(f.records()[4999].name[0], '\0');
    EXPECT_EQ(f.records()[2000].size, 0u);
}
