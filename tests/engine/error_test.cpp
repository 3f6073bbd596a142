// A failure as a value: what failed, on which file, with which code, kept as it was when it
// happened, whatever the thread's last error says afterwards.

#include "engine/archive.h"
#include "engine/rebuild.h"
#include "platform/error.h"
#include "platform/seam.h"
#include "tests/support/archive_builder.h"

#include <functional>
#include <gtest/gtest.h>

using namespace korvex;
using engine::Archive;
using engine::ErrorFile;
using test::ArchiveBuilder;
using test::TempDir;

// Every row makes one call fail in a new folder and returns the path to blame. The loop then
// overwrites the thread's last error and checks that the archive's own error still has the path,
// role, code and text of the failure.
TEST(ErrorValue, EachFailureNamesItsFileAndKeepsItsCode) {
    struct Row {
        const char* what;
        // Makes the archive fail; the path of the file at fault comes back.
        std::function<std::string(TempDir&, Archive&)> fail;
        // The role of the file at fault, checked apart from its path: a failure while adding can
        // lie with the outside file instead of the archive.
        ErrorFile file;
        std::uint32_t code;
    };
    const std::vector<Row> rows = {
        {"a missing data file",
         [](TempDir& tmp, Archive& f) {
             EXPECT_FALSE(f.open(tmp.file("none.img"), false));
             return tmp.file("none.img");
         },
         ErrorFile::Data, platform::kErrorFileNotFound},
        {"a missing directory file",
         [](TempDir& tmp, Archive& f) {
             // The data file exists but is empty and has no a.dir beside it, so the error must
             // name a.dir although the caller passed a.img.
             test::writeFile(tmp.file("a.img"), "");
             EXPECT_FALSE(f.open(tmp.file("a.img"), false));
             return tmp.file("a.dir");
         },
         ErrorFile::Directory, platform::kErrorFileNotFound},
        {"a count past the end",
         [](TempDir& tmp, Archive& f) {
             // The count says two entries where one was added, so the failure belongs to the data
             // file that holds the directory.
             ArchiveBuilder().addRecord(1, 1, "a").count(2).writeSingleFile(tmp.file("a.img"));
             EXPECT_FALSE(f.open(tmp.file("a.img"), false));
             return tmp.file("a.img");
         },
         ErrorFile::Data, platform::kErrorHandleEof},
        {"a file to add that is not there",
         [](TempDir& tmp, Archive& f) {
             ArchiveBuilder().add("a.dff", "a").writeSingleFile(tmp.file("a.img"));
             EXPECT_TRUE(f.open(tmp.file("a.img"), true));
             EXPECT_FALSE(f.addOrReplace("b.dff", tmp.file("b.dff")));
             return tmp.file("b.dff");
         },
         ErrorFile::Outside, platform::kErrorFileNotFound},
        {"a name refused",
         [](TempDir& tmp, Archive& f) {
             ArchiveBuilder().add("a.dff", "a").writeSingleFile(tmp.file("a.img"));
             EXPECT_TRUE(f.open(tmp.file("a.img"), true));
             // No second file takes part in a rename, so a refused name is reported against the
             // archive's data file.
             EXPECT_FALSE(f.renameEntry(0, "../b.dff"));
             return tmp.file("a.img");
         },
         ErrorFile::Data, platform::kErrorInvalidName},
        {"a rebuild's copy that cannot be created",
         [](TempDir& tmp, Archive& f) {
             ArchiveBuilder().add("a.dff", "a").writePair(tmp.file("a.img"), tmp.file("a.dir"));
             EXPECT_TRUE(f.open(tmp.file("a.img"), false));
             // Set up after the archive is open, so that the fault meets the opens of
             // writeRebuiltCopy. It has to hit out.dir, not out.img.
             const platform::ScopedFault fault(
                 {platform::FileOp::Open, 2, platform::kErrorAccessDenied});
             EXPECT_FALSE(engine::writeRebuiltCopy(tmp.file("out.img"), f, nullptr));
             return tmp.file("out.dir");
         },
         ErrorFile::TemporaryDirectory, platform::kErrorAccessDenied},
        {"a swap marker that is no rebuild's",
         [](TempDir& tmp, Archive& f) {
             ArchiveBuilder().add("a.dff", "a").writePair(tmp.file("a.img"), tmp.file("a.dir"));
             // The pair itself is complete; the unreadable marker beside it is enough to make open
             // fail, and the error names the marker.
             test::writeFile(tmp.file("a.img.swap"), "junk");
             EXPECT_FALSE(f.open(tmp.file("a.img"), false));
             return tmp.file("a.img.swap");
         },
         ErrorFile::SwapMarker, platform::kErrorInvalidData},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir tmp;
        // Declared after the folder and so destroyed before it, which lets the archive go while
        // its files still exist.
        Archive f;
        // Cleared so that a code left by the row before cannot pass for this row's.
        platform::setLastError(0);
        const std::string path = row.fail(tmp, f);
        // Whatever comes next sets the thread's last error anew; the failure stays as it was.
        platform::setLastError(platform::kErrorIoDevice);
        const engine::Error& error = f.error();
        EXPECT_EQ(error.path, path);
        EXPECT_EQ(error.file, row.file);
        EXPECT_EQ(error.code, row.code);
        // The text is built from the stored code. Had it asked the thread, it would show the I/O
        // device error set above.
        EXPECT_EQ(error.text(), "Error " + std::to_string(row.code) + ": " +
                                    platform::systemMessage(row.code));
    }
}

// A refusal with a sentence of its own keeps that sentence in its text.
TEST(ErrorValue, ASentenceOfItsOwnStaysInTheText) {
    platform::setLastError(platform::kErrorInvalidName, "The name is one the test made up.");
    // The error takes the sentence along with the code. The last error is cleared before text() is
    // called, so the sentence can come only from the error value.
    const engine::Error error = engine::Error::last("/x/y", ErrorFile::Outside);
    platform::setLastError(0);
    EXPECT_EQ(error.text(), "Error 123: The name is one the test made up.");
}
