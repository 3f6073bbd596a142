// File names that differ only in case, which only POSIX file systems tell apart.

#include "engine/archive.h"
#include "tests/support/archive_builder.h"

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
