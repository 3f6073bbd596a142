#pragma once
// An archive left as a command that was killed mid-write leaves it: its journal on the device,
// not sealed, and an entry rewritten in place over half its bytes (the torn entry of old).

#include "engine/journal.h"
#include "platform/file.h"
#include "tests/support/archive_builder.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace korvex::test {

struct InterruptedCommand {
    TempDir tmp;
    std::string img = tmp.file("a.img");
    std::string before; // the archive's bytes before the command
    std::string journal = engine::journalPathFor(img, 1);

    // car.dff lies in blocks 2 and 3; the killed command had written the first of them anew.
    InterruptedCommand() {
        ArchiveBuilder().add("car.dff", pattern(4096, 1), 2).add("b.txd", "b", 4).writeSingleFile(img);
        before = readFile(img);
        engine::ArchivePaths paths;
        paths.data = img;
        platform::BinaryFile data;
        engine::ArchiveIdentity identity;
        engine::ArchiveState state;
        EXPECT_TRUE(data.open(img, platform::BinaryFile::Mode::ReadWrite));
        EXPECT_TRUE(engine::identityOf(data, nullptr, identity));
        EXPECT_TRUE(engine::readArchiveState(paths, {engine::ArchiveFile::Data, 0, 8 + 2 * 32}, state));
        engine::JournalWriter writer;
        EXPECT_TRUE(writer.begin(paths, identity, state, {"replace", 1, "car.dff"}));
        EXPECT_TRUE(writer.beforeWrite(engine::ArchiveFile::Data, 2 * 2048, 4096));
        const std::string half = pattern(2048, 9);
        EXPECT_TRUE(data.seek(2 * 2048) && data.write(half.data(), half.size()) && data.sync());
        EXPECT_NE(readFile(img), before);
    } // killed here: the journal stays as it is, unsealed
};

} // namespace korvex::test
