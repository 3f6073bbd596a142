/*
 * Tests extraction from an archive into a folder by running the real commands on archives built in
 * a temporary folder, with fake ports in place of the user's dialogs and the file list. A test
 * writes the archive, fills the list, queues the user's answers in the order the boxes will open,
 * runs the command, and then compares the result, the boxes shown and the files on disk. Failures
 * are injected by counting file operations, so those tests depend on the order in which a command
 * opens, reads and writes. Tables of rows repeat one scenario over several causes and answers,
 * with a fresh folder for each pass.
 */
#include "commands/commands.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/seam.h"
#include "tests/commands/failure_sweep.h"
#include "tests/support/archive_builder.h"
#include "tests/support/fake_ports.h"
#include "tests/support/shown_entries.h"

#include <gtest/gtest.h>
#include <set>

#include <filesystem>
#include <functional>
#include <map>
#ifndef _WIN32
#include <unistd.h>
#endif

using namespace korvex;
using commands::Button;
using commands::Buttons;
using commands::Icon;
using commands::Outcome;
using test::padded;
using test::TempDir;

namespace {

using User = test::FakeUserPort;


// A folder standing at the output path is said so under its code, 5.
std::string failureText(const std::string& output, const std::string& errorPath, std::uint32_t code,
                        bool folder = false) {
    // Two paths are named: first the output that could not be saved, then the file at fault. They
    // are the same for a failed write, but a failed read of the archive gives the archive as the
    // second.
    return "Не удалось сохранить файл\n" + output + "\n\nОшибка при работе с файлом\n" + errorPath +
           "\nError " + std::to_string(code) + ": " +
           (folder ? std::string("Это папка, а не файл.") : platform::systemMessage(code));
}

// Every file and folder under root with a digest of its contents, to see that nothing changed.
std::string digest(const std::string& bytes) {
    // The size and hash keep a failed comparison short where whole contents would flood the log.
    // std::hash need only agree within one run, which is enough here because both sides are
    // computed by the same process.
    return std::to_string(bytes.size()) + " bytes #" + std::to_string(std::hash<std::string>{}(bytes));
}
// Keys are relative and use forward slashes on each platform, so a test can look up
// "deep/out/fine.dff" directly. Folders are listed too, so a folder created or removed also makes
// two snapshots differ.
std::map<std::string, std::string> snapshot(const std::string& root) {
    std::map<std::string, std::string> all;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        const std::string rel = std::filesystem::relative(e.path(), root).generic_string();
        all[rel] = e.is_regular_file() ? digest(test::readFile(e.path().string())) : "folder";
    }
    return all;
}

// The archive is only named here, not written: each test builds the one it needs, or leaves it out
// to see the open fail. tmp has to stay the first member, since the paths after it are initialized
// from it.
struct Fixture {
    TempDir tmp;
    std::string archive = tmp.file("models.img");
    std::string out = tmp.file("out");
    User user;
    test::FakeFileListPort list;
    std::string extractionFolder = "/start/here";
    // Counts how often the command asks for the archive's path, which shows whether it got that
    // far and whether it asked more than once.
    int pathReads = 0;

    Fixture() {
        std::filesystem::create_directory(out);
        user.pickedFolder = out;
    }
    // The path goes in as a function and is looked up when the command wants it. extractionFolder
    // is both input and output: the dialog starts there, and the picked folder is stored back into
    // it.
    commands::CommandResult run() {
        return commands::extractFiles(
            user, list,
            [this] {
                ++pathReads;
                return archive;
            },
            extractionFolder, engine::WriteOptions{});
    }
    // Sets the caption on the row itself, so a name with slashes such as "../x" reaches the
    // command whole and not as the last part of a path.
    void addRow(const std::string& caption) {
        list.add("/somewhere/x");
        list.rows.back().fileName = caption;
    }
};

} // namespace

// The rows differ from the archive in case ("CAR.DFF" for "Car.dff") and include one name it does
// not hold. The missing name is returned in notFound and neither stops the loop nor opens a box of
// its own.
TEST(Extract, CopiesTheNamedEntriesUnderTheArchiveSpelling) {
    Fixture f;
    const std::string car = test::pattern(5000, 1), tex = test::pattern(2048, 2);
    test::ArchiveBuilder().add("Car.dff", car).add("a.txd", tex).writeSingleFile(f.archive);
    f.list.add("/mods/CAR.DFF");
    f.list.add("/mods/missing.dff");
    f.list.add("/mods/a.txd");

    const commands::CommandResult r = f.run();
    EXPECT_EQ(r.outcome, Outcome::Done);
    EXPECT_EQ(r.extracted, 2);
    EXPECT_EQ(r.notFound, std::vector<std::string>{"missing.dff"});
    EXPECT_EQ(test::readFile(f.out + "/Car.dff"), padded(car)); // whole blocks: 6144 bytes
    EXPECT_EQ(test::readFile(f.out + "/a.txd"), tex);
    std::set<std::string> written; // under the archive's spelling, also where case is not told apart
    for (const auto& e : std::filesystem::directory_iterator(f.out)) written.insert(e.path().filename().string());
    EXPECT_EQ(written, (std::set<std::string>{"Car.dff", "a.txd"}));

    // The dialog opens at the folder remembered from before, and the folder picked in it replaces
    // that one for the next time.
    EXPECT_EQ(f.user.folderDialogs, std::vector<std::string>{"/start/here"});
    EXPECT_EQ(f.user.lastFolderTitle, "Выберите папку для извлечения файлов");
    EXPECT_EQ(f.extractionFolder, f.out);
    EXPECT_EQ(f.pathReads, 1);
    EXPECT_EQ(f.user.maximum, 3);
    // After the two zeros there is one step for each row, the missing one included, so three rows
    // end at the maximum of 3 although two files were written.
    EXPECT_EQ(f.user.positions, (std::vector<int>{0, 0, 1, 2, 3}));
    EXPECT_EQ(f.user.eventsProcessed, 0); // Extract takes no input between entries
    ASSERT_EQ(f.user.boxes.size(), 1u);
    EXPECT_EQ(f.user.boxes[0].text, "Извлечено: 2");
    EXPECT_EQ(f.user.boxes[0].icon, Icon::Information);
    EXPECT_EQ(f.user.boxes[0].buttons, Buttons::Ok);
    EXPECT_EQ(f.list.rowCount(), 3); // Extract never removes rows
}

// The folder is asked for before anything else: with the dialog declined, the archive's path is
// not even requested, the remembered folder stays and no box appears.
TEST(Extract, EndsQuietlyWhenNoFolderIsPicked) {
    Fixture f;
    test::ArchiveBuilder().add("a.txd", "x").writeSingleFile(f.archive);
    f.list.add("/mods/a.txd");
    f.user.folderPicked = false;
    const commands::CommandResult r = f.run();
    EXPECT_EQ(r.outcome, Outcome::Declined);
    EXPECT_TRUE(f.user.boxes.empty());
    EXPECT_EQ(f.extractionFolder, "/start/here");
    EXPECT_EQ(f.pathReads, 0);
    EXPECT_TRUE(snapshot(f.out).empty());
}

// The picked folder is stored before the archive is opened, so a failure to open does not lose the
// user's choice.
TEST(Extract, KeepsThePickedFolderWhenTheArchiveDoesNotOpen) {
    Fixture f; // no archive written
    f.list.add("/mods/a.txd");
    const commands::CommandResult r = f.run();
    EXPECT_EQ(r.outcome, Outcome::Failed);
    EXPECT_EQ(f.extractionFolder, f.out);
    ASSERT_EQ(f.user.boxes.size(), 1u);
    EXPECT_EQ(f.user.boxes[0].icon, Icon::Error);
    // rfind with position 0 tests for a prefix. Only the start of the text is compared, as what
    // follows it is not fixed by this test.
    EXPECT_EQ(f.user.boxes[0].text.rfind("Не удалось открыть IMG архив\n" + f.archive, 0), 0u);
    // Progress has not begun when the open fails, so no position was ever set.
    EXPECT_TRUE(f.user.positions.empty());
}

// A list with no match in the archive is not a failure: the outcome is Done, and the user still
// gets a box with the count.
TEST(Extract, NothingFoundStillReportsZero) {
    Fixture f;
    test::ArchiveBuilder().add("a.txd", "x").writeSingleFile(f.archive);
    f.list.add("/mods/b.txd");
    const commands::CommandResult r = f.run();
    EXPECT_EQ(r.outcome, Outcome::Done);
    ASSERT_EQ(f.user.boxes.size(), 1u);
    EXPECT_EQ(f.user.boxes[0].text, "Извлечено: 0");
}

TEST(Extract, AsksBeforeReplacingAnExistingFile) {
    // replaced and count describe a.txd alone, the file that already exists. No skips just that
    // entry, while Cancel and closing the box both end the whole extraction.
    struct Row {
        Button answer;
        bool replaced;
        int count;
        Outcome outcome;
    };
    const std::vector<Row> rows = {
        {Button::Yes, true, 1, Outcome::Done},
        {Button::No, false, 0, Outcome::Done},
        {Button::Cancel, false, 0, Outcome::Cancelled},
        {Button::Closed, false, 0, Outcome::Cancelled},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.answer));
        Fixture f;
        // Exactly three blocks, so the extracted file equals the data without padding and the
        // question shows 6144b.
        const std::string data = test::pattern(3 * 2048, 5);
        test::ArchiveBuilder().add("a.txd", data).add("b.txd", "b").writeSingleFile(f.archive);
        test::writeFile(f.out + "/a.txd", "old contents");
        // Read before the run because a replacement changes the file's time, and the question must
        // show the time of the old file.
        platform::FileAttributes before;
        ASSERT_TRUE(platform::fileAttributes(f.out + "/a.txd", before));
        f.list.add("/mods/a.txd");
        f.list.add("/mods/b.txd");
        f.user.answers = {row.answer};

        const commands::CommandResult r = f.run();
        EXPECT_EQ(r.outcome, row.outcome);
        EXPECT_EQ(test::readFile(f.out + "/a.txd"), row.replaced ? data : "old contents");
        ASSERT_EQ(f.user.boxes.size(), 2u);
        // The old file is "old contents", 12 characters, hence 12b. The new size is that of the
        // entry in the archive, 3 * 2048 = 6144.
        EXPECT_EQ(f.user.boxes[0].text,
                  "\"" + f.out + "/a.txd\" уже существует.\n\nЗаменить имеющийся файл\nразмер: 12b\n"
                  "дата изменения: " + commands::texts::utcTime(before.lastWriteSeconds) +
                  "\n\nИзвлекаемым файлом?\nразмер: 6144b");
        EXPECT_EQ(f.user.boxes[0].icon, Icon::Question);
        EXPECT_EQ(f.user.boxes[0].buttons, Buttons::YesNoCancel);
        // Cancel at the question stops the loop but still shows the count.
        const bool stopped = row.outcome == Outcome::Cancelled;
        // b.txd adds one unless the loop was stopped before it: Yes gives 1 + 1 = 2, No gives 0 +
        // 1 = 1, and Cancel or Closed gives 0.
        EXPECT_EQ(f.user.boxes[1].text, "Извлечено: " + std::to_string(row.count + (stopped ? 0 : 1)));
        EXPECT_EQ(platform::fileExists(f.out + "/b.txd"), !stopped);
        // Progress ends at 2, the number of rows, even when the question stopped the loop at the
        // first one. Cancel at a failure prompt differs: there the position stays where it stood.
        EXPECT_EQ(f.user.positions.back(), 2);
    }
}

#ifndef _WIN32 // links made with POSIX calls
// Every output is a new file renamed over its name: what stood there, a link or a file with other
// names, is replaced after the question, and nothing outside the folder is created or changed.
TEST(Extract, ReplacesLinksAndOtherNamesWithoutWritingThroughThem) {
    struct Row {
        const char* what;
        std::function<void(const std::string& out, const std::string& outside)> arrange;
    };
    const std::vector<Row> rows = {
        {"a dangling link",
         [](const std::string& out, const std::string&) {
             // A relative target is resolved from the folder that holds the link, so this leads to
             // outside/created. Opening the link for writing would create that file, and the
             // snapshot of outside would show it.
             ASSERT_EQ(::symlink("../outside/created", (out + "/a.txd").c_str()), 0);
         }},
        {"a link to a file outside",
         [](const std::string& out, const std::string&) {
             ASSERT_EQ(::symlink("../outside/victim", (out + "/a.txd").c_str()), 0);
         }},
        {"a file with a second name outside",
         [](const std::string& out, const std::string& outside) {
             // A hard link is a second name of the same file, not a pointer to it. Truncating
             // a.txd in place would change victim as well; renaming a new file over the name
             // leaves victim alone.
             ASSERT_EQ(::link((outside + "/victim").c_str(), (out + "/a.txd").c_str()), 0);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Fixture f;
        const std::string outside = f.tmp.file("outside");
        std::filesystem::create_directory(outside);
        test::writeFile(outside + "/victim", "victim's bytes");
        const std::string data = test::pattern(2048, 7);
        test::ArchiveBuilder().add("a.txd", data).writeSingleFile(f.archive);
        row.arrange(f.out, outside);
        // Taken once the links are in place, so the comparison after the run shows only what the
        // command itself did.
        const auto outsideBefore = snapshot(outside);
        f.list.add("/mods/a.txd");
        f.user.answers = {Button::Yes};

        EXPECT_EQ(f.run().outcome, Outcome::Done);
        ASSERT_EQ(f.user.boxes.size(), 2u); // the question, then the count
        EXPECT_EQ(f.user.boxes[0].buttons, Buttons::YesNoCancel);
        EXPECT_EQ(f.user.boxes[1].text, "Извлечено: 1");
        // symlink_status looks at the name itself and does not follow a link. A plain status would
        // also accept a link to a regular file, and a link left in place would go unnoticed.
        EXPECT_TRUE(std::filesystem::is_regular_file(
            std::filesystem::symlink_status(f.out + "/a.txd")));
        EXPECT_EQ(test::readFile(f.out + "/a.txd"), data);
        EXPECT_EQ(snapshot(outside), outsideBefore);
        EXPECT_EQ(snapshot(f.out).size(), 1u); // no temporary file left
    }
}

#endif

// The old file stays whole until the new one is complete; a failed one leaves nothing behind.
TEST(Extract, AFailedReplacementKeepsTheOldFileAndLeavesNoPart) {
    struct Row {
        const char* what;
        platform::Fault fault;
    };
    // The first two rows fail while the new contents are written, the third after they are
    // complete, when the new file is renamed over the old one.
    const std::vector<Row> rows = {
        {"the disk fills part-way", {platform::FileOp::Write, 1, 112, true, 1000}},
        {"a write error", {platform::FileOp::Write, 1, 1117}},
        {"the new file cannot take the old one's place", {platform::FileOp::Rename, 1, 5}},
    };
    test::forEachFailureAndAnswer(rows, [](const Row& row, Button answer) {
        if (answer == Button::TryAgain) return; // a retry that succeeds is the other test's
        Fixture f;
        test::ArchiveBuilder().add("x05.bin", test::pattern(20 * 1024, 8)).writeSingleFile(f.archive);
        test::writeFile(f.out + "/x05.bin", "the old file, whole");
        f.list.add("/mods/x05.bin");
        // Yes answers the question about the existing file and lets the write begin; the second
        // answer is for the failure prompt that follows.
        f.user.answers = {Button::Yes, answer};
        {
            // The fault ends with this block, before the checks below look at the folder.
            platform::ScopedFault fault(row.fault);
            f.run();
        }
        ASSERT_GE(f.user.boxes.size(), 2u);
        // Box 0 is the replace question, so the failure prompt is box 1. It comes up before the
        // old file has been touched.
        EXPECT_EQ(f.user.boxes[1].icon, Icon::Warning);
        EXPECT_EQ(test::readFile(f.out + "/x05.bin"), "the old file, whole");
        // One entry means that only the old file is there; a temporary file left by the failed
        // attempt would make it two.
        EXPECT_EQ(snapshot(f.out).size(), 1u);
    });
}

// A size cut to 32 bits would show as 1073741825, so the file has to be longer than 4 GiB to tell
// the two apart.
TEST(Extract, ReplaceQuestionShowsTheWholeSizeOfAHugeFile) {
    Fixture f;
    test::ArchiveBuilder().add("a.txd", "x").writeSingleFile(f.archive);
    {
        // Sparse: 5 GiB and one byte long, costing one block of disk.
        platform::BinaryFile big;
        ASSERT_TRUE(big.open(f.out + "/a.txd", platform::BinaryFile::Mode::CreateWrite));
        ASSERT_TRUE(big.seek(5ull << 30));
        ASSERT_TRUE(big.write("z", 1));
    }
    f.list.add("/mods/a.txd");
    // No leaves the huge file in place: the test is about the text of the question, not about the
    // replacement.
    f.user.answers = {Button::No};
    f.run();
    ASSERT_FALSE(f.user.boxes.empty());
    // 5 * 1073741824 + 1 = 5368709121. The line breaks around the number make sure the whole
    // figure is matched and not a part of a longer one.
    EXPECT_NE(f.user.boxes[0].text.find("\nразмер: 5368709121b\n"), std::string::npos)
        << f.user.boxes[0].text;
}

// Both rows match the one entry, as case is ignored. The first row finds no file and writes
// without asking; the second meets the file just written, so the single queued answer goes to it.
// Both count as extracted.
TEST(Extract, TheSameNameTwiceAsksTheSecondTime) {
    Fixture f;
    test::ArchiveBuilder().add("a.txd", "abc").writeSingleFile(f.archive);
    f.list.add("/one/a.txd");
    f.list.add("/two/A.TXD");
    f.user.answers = {Button::Yes};
    const commands::CommandResult r = f.run();
    EXPECT_EQ(r.extracted, 2);
    ASSERT_EQ(f.user.boxes.size(), 2u);
    EXPECT_EQ(f.user.boxes[0].icon, Icon::Question);
    EXPECT_EQ(f.user.boxes[1].text, "Извлечено: 2");
}

// Consent to replace holds for later attempts at the same entry. The boxes are the question, the
// failure and the count; asking again after the retry would make four.
TEST(Extract, TryAgainDoesNotAskAboutReplacingAgain) {
    Fixture f;
    const std::string data = test::pattern(2048, 6);
    test::ArchiveBuilder().add("a.txd", data).writeSingleFile(f.archive);
    test::writeFile(f.out + "/a.txd", "old");
    f.list.add("/mods/a.txd");
    f.user.answers = {Button::Yes, Button::TryAgain};
    // Hits the first write alone, so the attempt after Try Again goes through while the fault is
    // still in scope.
    const platform::ScopedFault full(platform::Fault{platform::FileOp::Write, 1, 112});
    const commands::CommandResult r = f.run();
    EXPECT_EQ(r.outcome, Outcome::Done);
    ASSERT_EQ(f.user.boxes.size(), 3u);
    EXPECT_EQ(f.user.boxes[0].buttons, Buttons::YesNoCancel);
    EXPECT_EQ(f.user.boxes[1].text, failureText(f.out + "/a.txd", f.out + "/a.txd", 112));
    EXPECT_EQ(f.user.boxes[2].text, "Извлечено: 1");
    EXPECT_EQ(test::readFile(f.out + "/a.txd"), data);
}

// A folder cannot be replaced by a file, so the replace question is left out and the failure
// prompt comes first. Continue skips the entry, and the count then reports 0.
TEST(Extract, AFolderAtTheOutputPathIsNotAskedAboutAndFails) {
    Fixture f;
    test::ArchiveBuilder().add("a.txd", "abc").writeSingleFile(f.archive);
    std::filesystem::create_directory(f.out + "/a.txd");
    f.list.add("/mods/a.txd");
    f.user.answers = {Button::Continue};
    const commands::CommandResult r = f.run();
    EXPECT_EQ(r.outcome, Outcome::SomeSkipped);
    ASSERT_EQ(f.user.boxes.size(), 2u);
    test::expectFailurePrompt(f.user.boxes[0], failureText(f.out + "/a.txd", f.out + "/a.txd", 5, true));
    EXPECT_EQ(f.user.boxes[1].text, "Извлечено: 0");
}

// Each way an entry can fail, answered Continue, Cancel, and Try Again once the cause is gone.
TEST(Extract, FailurePromptsAndTheirAnswers) {
    // Each cause is set up in the switch below. The code in a row is the one the prompt must show,
    // which need not be the injected one: the short write is injected with 0 and shown as 112.
    enum class Cause { PastTheEnd, OutputCreate, OutputWrite, OutputShort, ArchiveRead, FolderInTheWay };
    struct Row {
        const char* what;
        Cause cause;
        bool errorIsOutput; // which file the prompt names as at fault
        std::uint32_t code;
    };
    const std::vector<Row> rows = {
        {"entry past the end of the data file", Cause::PastTheEnd, false, 38},
        {"output file cannot be created", Cause::OutputCreate, true, 5},
        {"disk full while writing", Cause::OutputWrite, true, 112},
        {"short write", Cause::OutputShort, true, 112},
        {"archive read error", Cause::ArchiveRead, false, 1117},
        {"a folder in the way", Cause::FolderInTheWay, true, 5},
    };
    test::forEachFailureAndAnswer(rows, [](const Row& row, Button answer) {
        Fixture f;
        // The failing entry stands between two that work, so the checks can tell what was written
        // before the failure from what still happens after it.
        const std::string good = test::pattern(4096, 3);
        test::ArchiveBuilder builder;
        builder.add("good.dff", good);
        if (row.cause == Cause::PastTheEnd)
            builder.addRecord(40, 2, "bad.dff"); // blocks 40 and 41 lie past the file's end
        else
            builder.add("bad.dff", test::pattern(2048, 4));
        builder.add("after.dff", "after");
        builder.writeSingleFile(f.archive);
        f.list.add("/m/good.dff");
        f.list.add("/m/bad.dff");
        f.list.add("/m/after.dff");
        // One answer is enough even for Try Again, since the second attempt must succeed and so
        // opens no further prompt.
        f.user.answers = {answer};
        const std::string badOut = f.out + "/bad.dff";

        // What clears the cause while the prompt is open (Try Again then succeeds).
        std::optional<platform::ScopedFault> fault;
        // The optional keeps a fault made inside a case alive until after the run. Counted faults
        // hit one operation, so a retry passes them by itself; the other two causes stay until the
        // callback removes them while the prompt is open.
        switch (row.cause) {
        case Cause::PastTheEnd:
            f.user.whileOpen = [&](const test::ShownBox&) {
                // The data file grows to hold the entry; the records stay as they are.
                std::string bytes = test::readFile(f.archive);
                // The entry covers blocks 40 and 41, so the file must reach the start of block 42:
                // 42 * 2048 = 86016 bytes. The text is put at 40 * 2048 = 81920, where the entry
                // begins.
                bytes.resize(42 * 2048, '\0');
                std::copy_n("mended", 6, bytes.begin() + 40 * 2048);
                test::writeFile(f.archive, bytes);
                f.user.whileOpen = nullptr;
            };
            break;
        case Cause::OutputCreate:
            // Opens: the archive, good.dff's output, then bad.dff's output.
            fault.emplace(platform::Fault{platform::FileOp::Open, 3, 5});
            break;
        case Cause::OutputWrite:
            // Writes: good.dff's output, then bad.dff's output.
            fault.emplace(platform::Fault{platform::FileOp::Write, 2, 112});
            break;
        case Cause::OutputShort:
            // Injected with code 0: a write that stores fewer bytes than asked counts as a failure
            // even though no error is reported, and the prompt shows it as 112.
            fault.emplace(platform::Fault{platform::FileOp::Write, 2, 0, true, 100});
            break;
        case Cause::ArchiveRead:
            // Reads: the header and directory (3), good.dff, then bad.dff.
            fault.emplace(platform::Fault{platform::FileOp::Read, 5, 1117});
            break;
        case Cause::FolderInTheWay:
            std::filesystem::create_directory(badOut);
            f.user.whileOpen = [&](const test::ShownBox&) {
                std::filesystem::remove(badOut);
                // Clears itself so that it runs for the first box only. Run again at the count
                // after a successful retry, it would delete the file just extracted.
                f.user.whileOpen = nullptr;
            };
            break;
        }

        const commands::CommandResult r = f.run();
        // Lifted before the checks, so that no injected failure can reach the files they read.
        fault.reset();
        ASSERT_GE(f.user.boxes.size(), 1u);
        // The prompt always names bad.dff as the output not saved. The file at fault is the
        // archive for the entry past its end and for the read error, and the output itself in the
        // other rows.
        test::expectFailurePrompt(f.user.boxes[0],
                                  failureText(badOut, row.errorIsOutput ? badOut : f.archive, row.code,
                                              row.cause == Cause::FolderInTheWay));
        EXPECT_EQ(test::readFile(f.out + "/good.dff"), good);
        switch (answer) {
        // The failed entry is left out of the count but the loop goes on: good.dff and after.dff
        // make 2.
        case Button::Continue:
            EXPECT_EQ(r.outcome, Outcome::SomeSkipped);
            EXPECT_EQ(r.extracted, 2);
            ASSERT_EQ(f.user.boxes.size(), 2u);
            EXPECT_EQ(f.user.boxes[1].text, "Извлечено: 2");
            EXPECT_TRUE(platform::fileExists(f.out + "/after.dff"));
            break;
        case Button::Cancel:
            EXPECT_EQ(r.outcome, Outcome::Cancelled);
            EXPECT_EQ(f.user.boxes.size(), 1u); // no count
            EXPECT_FALSE(platform::fileExists(f.out + "/after.dff"));
            // One row, good.dff, was finished when the prompt opened, hence 1 out of 3.
            EXPECT_EQ(f.user.positions.back(), 1); // left where it stood
            break;
        // Try Again: with the cause gone, the entry is extracted as if nothing had happened, and
        // all three count.
        default:
            EXPECT_EQ(r.outcome, Outcome::Done);
            EXPECT_EQ(r.extracted, 3);
            ASSERT_EQ(f.user.boxes.size(), 2u);
            EXPECT_EQ(f.user.boxes[1].text, "Извлечено: 3");
            // The record past the end spans two blocks, 2 * 2048 = 4096 bytes; in the other rows
            // bad.dff is a single block of 2048.
            EXPECT_EQ(test::fileLength(badOut), row.cause == Cause::PastTheEnd ? 4096u : 2048u);
            break;
        }
    });
}

// No extraction writes over the archive it reads: an output that is one of the archive's own
// files, under its own name, through a link or under another name of it, fails with a text that
// says so, and the other entries go on as after any failure. Both commands, every answer.
TEST(Extract, NeverWritesOverTheArchiveItReads) {
    struct Row {
        const char* what;
        // With true the archive is two files, s.img and its directory s.dir, and both need
        // protection; with false it is s.img alone.
        bool pair;
        const char* into; // the folder extracted into, in the test's folder ("" for that folder)
        // Links in place before the command (POSIX only).
        std::function<void(const TempDir&)> arrange;
        // Each entry refused, with the archive's file its output leads to.
        std::vector<std::pair<std::string, std::string>> refused;
    };
    // Extracted beside the archive, the entries named like its files would land on them. In the
    // one-file row no s.dir belongs to the archive, so the entry of that name is written like any
    // other.
    std::vector<Row> rows = {
        {"its own folder, a pair", true, "", nullptr, {{"s.dir", "s.dir"}, {"s.img", "s.img"}}},
        {"its own folder, one file", false, "", nullptr, {{"s.img", "s.img"}}},
    };
#ifndef _WIN32 // links made with POSIX calls
    // "linked" points to the folder it stands in, so linked/s.img and s.img are one file under two
    // paths. Comparing the paths as text would not show that.
    rows.push_back({"a folder linked to its folder", true, "linked",
                    [](const TempDir& tmp) {
                        ASSERT_EQ(::symlink(".", tmp.file("linked").c_str()), 0);
                    },
                    {{"s.dir", "s.dir"}, {"s.img", "s.img"}}});
    rows.push_back({"a link to it in another folder", false, "out",
                    [](const TempDir& tmp) {
                        // Followed from out, the link leads to s.img one level up, so the entry
                        // link.dff is refused although its own name has nothing in common with the
                        // archive's.
                        ASSERT_EQ(::symlink("../s.img", tmp.file("out/link.dff").c_str()), 0);
                    },
                    {{"link.dff", "s.img"}}});
    rows.push_back({"another name of its directory file", true, "out",
                    [](const TempDir& tmp) {
                        // A hard link has no target to follow: that out/other.dff is the archive's
                        // directory file shows only in the identity of the file.
                        ASSERT_EQ(::link(tmp.file("s.dir").c_str(), tmp.file("out/other.dff").c_str()), 0);
                    },
                    {{"other.dff", "s.dir"}}});
#endif
    // Holds each name that some row refuses, plus ok.dff, which none does. The archive has the
    // same five entries in all rows, so the names not refused in a row must be extracted there.
    const std::vector<std::string> names = {"ok.dff", "s.dir", "s.img", "link.dff", "other.dff"};
    test::forEachFailureAndAnswer(rows, [&](const Row& row, Button answer) {
        for (const bool all : {false, true}) {
            SCOPED_TRACE(all ? "extract all" : "extract the named");
            // A new folder for each command, since the first one leaves extracted files that would
            // bring up replace questions in the second.
            TempDir tmp;
            std::filesystem::create_directory(tmp.file("out"));
            test::ArchiveBuilder builder;
            for (std::size_t i = 0; i < names.size(); ++i)
                builder.add(names[i], test::pattern(3000, static_cast<unsigned>(i)));
            const std::string img = tmp.file("s.img"), dir = tmp.file("s.dir");
            if (row.pair)
                builder.writePair(img, dir);
            else
                builder.writeSingleFile(img);
            if (row.arrange) row.arrange(tmp);
            const std::string imgBefore = test::readFile(img);
            const std::string dirBefore = row.pair ? test::readFile(dir) : "";
            const std::string folder = *row.into ? tmp.file(row.into) : tmp.path();

            User user;
            user.pickedFolder = folder;
            // Try Again fails the same way; the next answer goes on.
            for (std::size_t k = 0; k < row.refused.size(); ++k) {
                // Answers are used in the order the prompts open. For two refused entries, Try
                // Again queues TryAgain, Continue, TryAgain, Continue; with Cancel the first
                // answer ends the run and the other stays unused.
                user.answers.push_back(answer);
                if (answer == Button::TryAgain) user.answers.push_back(Button::Continue);
            }
            test::FakeFileListPort list;
            // The list has the order of the archive, so the refusals come in the same order from
            // both commands. extractAll does not take the list.
            for (const std::string& name : names) list.add("/mods/" + name);
            std::string extractionFolder;
            const auto path = [&] { return img; };
            const commands::CommandResult r =
                all ? commands::extractAll(user, path, extractionFolder, {})
                    : commands::extractFiles(user, list, path, extractionFolder, {});

            // Compared inside EXPECT_TRUE so that a failure does not print two whole archives.
            EXPECT_TRUE(test::readFile(img) == imgBefore);
            if (row.pair) {
                EXPECT_TRUE(test::readFile(dir) == dirBefore);
            }
            // Names the output as the user would see it and then the archive's file it leads to:
            // out/link.dff and s.img, for example.
            const auto refusal = [&](std::size_t k) {
                return commands::texts::extractOverArchive(
                    platform::joinPath(folder, row.refused[k].first),
                    tmp.file(row.refused[k].second));
            };
            ASSERT_GE(user.boxes.size(), 1u);
            test::expectFailurePrompt(user.boxes[0], refusal(0));
            if (answer == Button::Cancel) {
                EXPECT_EQ(r.outcome, Outcome::Cancelled);
                EXPECT_EQ(user.boxes.size(), 1u);
                continue;
            }
            // Every refusal once (twice with Try Again), then the count.
            const std::size_t each = answer == Button::TryAgain ? 2 : 1;
            // Two refused entries with Try Again make 2 * 2 + 1 = 5 boxes. The exact number also
            // shows that a refused entry gets no replace question, although a file stands at its
            // output.
            ASSERT_EQ(user.boxes.size(), row.refused.size() * each + 1) << user.boxes.back().text;
            // The prompts of one entry follow each other directly, so with two for each, entry 1
            // has boxes 2 and 3.
            for (std::size_t k = 0; k < row.refused.size(); ++k)
                for (std::size_t n = 0; n < each; ++n)
                    test::expectFailurePrompt(user.boxes[k * each + n], refusal(k));
            EXPECT_EQ(r.outcome, Outcome::SomeSkipped);
            // Each refused entry counts once as skipped, however often it was tried. With two
            // refused out of five, 2 are skipped and 3 extracted.
            EXPECT_EQ(r.skipped, static_cast<int>(row.refused.size()));
            EXPECT_EQ(r.extracted, static_cast<int>(names.size() - row.refused.size()));
            EXPECT_EQ(test::readFile(platform::joinPath(folder, "ok.dff")), padded(test::pattern(3000, 0)));
        }
    });
}

// Names that would leave the folder, or make a file no one can name safely, are refused through
// the normal prompt with error 123, and nothing outside the folder changes. (An empty name is never
// found at all.)
TEST(Extract, RefusesEntryNamesThatAreNotPlainFileNames) {
    // Three kinds of name: those with a separator or a step up, those that stand for a folder ("."
    // and ".."), and those with a control byte, which a terminal would act on.
    const std::vector<std::string> hostile = {
        "../x", "../../etc/passwd", "a/b", "/abs", "..", ".", "sub/", "x\ny", "tab\tname",
        "\x1b[31mred", "del\x7f", std::string("\x01", 1),
    };
    for (const std::string& name : hostile) {
        for (const Button answer : {Button::Continue, Button::TryAgain, Button::Cancel}) {
            SCOPED_TRACE("name \"" + name + "\" answer " + std::to_string(static_cast<int>(answer)));
            Fixture f;
            // Two levels below the temporary folder, so that "../x" and "../../etc/passwd" would
            // still end up inside it, where the snapshot can see them.
            f.out = f.tmp.file("deep/out");
            std::filesystem::create_directories(f.out);
            // Gives "sub/" a real folder to lead to, so its refusal does not depend on the folder
            // being absent.
            std::filesystem::create_directory(f.tmp.file("deep/out/sub"));
            f.user.pickedFolder = f.out;
            test::ArchiveBuilder().add(name, "evil").add("fine.dff", "ok").writeSingleFile(f.archive);
            f.addRow(name);
            f.list.add("/m/fine.dff");
            // Try Again fails the same way again; the second answer ends it.
            f.user.answers = {answer, Button::Continue};
            // Covers the whole temporary folder, the archive included, and not just the output
            // folder.
            const auto before = snapshot(f.tmp.path());

            const commands::CommandResult r = f.run();
            auto after = snapshot(f.tmp.path());
            if (answer != Button::Cancel) {
                // fine.dff is the one change allowed: "ok" padded with 2046 zeros to a block of
                // 2048. It is checked and then taken out, so the rest must equal the earlier
                // snapshot. After Cancel not even this file may exist, as the refused name comes
                // first in the list.
                EXPECT_EQ(after["deep/out/fine.dff"], digest("ok" + std::string(2046, '\0')));
                after.erase("deep/out/fine.dff");
            }
            EXPECT_EQ(after, before);

            ASSERT_GE(f.user.boxes.size(), 1u);
            // Shown as list shows names on a terminal: no control byte reaches the box.
            const std::string output = commands::texts::shownInMessage(f.out + "/" + name);
            EXPECT_EQ(f.user.boxes[0].text, failureText(output, output, 123));
            EXPECT_EQ(f.user.boxes[0].buttons, Buttons::CancelTryContinue);
            if (answer == Button::Cancel) {
                EXPECT_EQ(r.outcome, Outcome::Cancelled);
                EXPECT_EQ(f.user.boxes.size(), 1u);
            } else {
                EXPECT_EQ(r.outcome, Outcome::SomeSkipped);
                EXPECT_EQ(r.extracted, 1); // the refused entry is not counted
                // The name is as unfit the second time as the first, so Try Again brings the same
                // prompt back, and Continue then moves on to fine.dff.
                const std::size_t prompts = answer == Button::TryAgain ? 2 : 1;
                ASSERT_EQ(f.user.boxes.size(), prompts + 1);
                EXPECT_EQ(f.user.boxes.back().text, "Извлечено: 1");
            }
        }
    }
}

// Russian runs keep the day first; English runs get the year first, unambiguous in English.
TEST(Extract, UtcTimeText) {
    struct Row {
        std::int64_t seconds;
        const char* russian;
        const char* english;
    };
    // The values cover the epoch, an ordinary time, the leap day of a century year divisible by
    // 400, a time past the signed 32-bit range, and one second before the epoch, which must fall
    // on the previous day and not be rounded toward zero.
    for (const Row& row : std::vector<Row>{
             {0, "01.01.1970  00:00:00", "1970-01-01 00:00:00 UTC"},
             {1700000000, "14.11.2023  22:13:20", "2023-11-14 22:13:20 UTC"},
             {951782400, "29.02.2000  00:00:00", "2000-02-29 00:00:00 UTC"},
             {4102444799, "31.12.2099  23:59:59", "2099-12-31 23:59:59 UTC"},
             {-1, "31.12.1969  23:59:59", "1969-12-31 23:59:59 UTC"}}) {
        SCOPED_TRACE(row.seconds);
        EXPECT_EQ(commands::texts::utcTime(row.seconds), row.russian); // the tests' run is Russian
        EXPECT_EQ(commands::texts::utcTime(row.seconds, platform::Language::English), row.english);
    }
}

// The user's stop after an entry (the window's Cancel), in each form of extraction: the entries
// before it are written and the others not, the report says so where the port tells what was
// left, and korvex-cli's port (which never stops) is not asked to tell.
TEST(Extract, AStopAfterAnEntryKeepsWhatWasWrittenAndReportsWhatWasLeft) {
    enum class Form { Files, Slots, All };
    const struct {
        const char* name;
        Form form;
        bool tellsLeft;
    } cases[] = {
        {"named files", Form::Files, true},
        {"chosen slots", Form::Slots, true},
        {"everything", Form::All, true},
        {"everything, a port that does not tell", Form::All, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        test::ArchiveBuilder b;
        for (int i = 0; i < 5; ++i) b.add("e" + std::to_string(i) + ".dff", test::pattern(100, static_cast<unsigned>(i)));
        b.writeSingleFile(f.archive);
        for (int i = 0; i < 5; ++i) f.list.add("/mods/e" + std::to_string(i) + ".dff");
        f.user.tellsLeft = c.tellsLeft;
        // The port is asked after each entry, and the second time it says stop. e0 and e1 are then
        // complete, and e2 is not begun.
        f.user.stopWhen = [&] { return f.user.stopsAsked == 2; }; // after the second entry

        const auto path = [&] { return f.archive; };
        // The three forms name their entries differently: by the rows of the list, by entries as
        // shown from the archive, or not at all. All must stop at the same point with the same
        // report.
        const commands::CommandResult r =
            c.form == Form::Files ? f.run()
            : c.form == Form::Slots
                ? commands::extractSlots(f.user, path, test::shownEntries(f.archive, {0, 1, 2, 3, 4}),
                                         f.extractionFolder, {})
                : commands::extractAll(f.user, path, f.extractionFolder, {});
        EXPECT_EQ(r.outcome, Outcome::Cancelled);
        EXPECT_EQ(r.extracted, 2);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(std::filesystem::exists(f.out + "/e" + std::to_string(i) + ".dff"), i < 2) << i;
        // The stop opens no prompt of its own, so the report is the only box. It is plain
        // information although the outcome is Cancelled.
        ASSERT_EQ(f.user.boxes.size(), 1u);
        EXPECT_EQ(f.user.boxes[0].icon, Icon::Information);
        // Five entries less the two written leaves 3 of 5. A port that does not tell what was left
        // gets the bare count for the very same stop.
        EXPECT_EQ(f.user.boxes[0].text,
                  c.tellsLeft ? "Извлечено: 2\n\nИзвлечение остановлено: не извлечено записей: 3 из 5, "
                                "и ни один файл в папке не заменён ими.\nИзвлечённые файлы (2) "
                                "остались в папке\n" + f.out
                              : "Извлечено: 2");
    }
}

// Cancel at the question about a file that exists: the report says what was kept rather than a
// bare count, where the port tells what was left (the window); korvex-cli's report stays as it was.
TEST(Extract, CancelAtTheReplaceQuestionReportsWhatWasKept) {
    for (const bool tellsLeft : {true, false}) {
        SCOPED_TRACE(tellsLeft);
        Fixture f;
        test::ArchiveBuilder().add("a.dff", "new a").add("b.dff", "new b").writeSingleFile(f.archive);
        test::writeFile(f.out + "/a.dff", "old a");
        f.list.add("/mods/a.dff");
        f.list.add("/mods/b.dff");
        f.user.tellsLeft = tellsLeft;
        // The question comes up at the first row, so Cancel there ends the run with nothing
        // written: a.dff keeps its old contents, b.dff is not reached, and the report counts 2 of
        // 2 as left.
        f.user.answers = {Button::Cancel};

        const commands::CommandResult r = f.run();
        EXPECT_EQ(r.outcome, Outcome::Cancelled);
        EXPECT_EQ(test::readFile(f.out + "/a.dff"), "old a");
        EXPECT_FALSE(std::filesystem::exists(f.out + "/b.dff"));
        // The first box is the question about a.dff, the second the report. Unlike Cancel at a
        // failure prompt, Cancel here is still followed by a count.
        ASSERT_EQ(f.user.boxes.size(), 2u);
        EXPECT_EQ(f.user.boxes[1].text,
                  tellsLeft ? "Извлечено: 0\n\nИзвлечение остановлено: не извлечено записей: 2 из 2, "
                              "и ни один файл в папке не заменён ими.\nИзвлечённые файлы (0) "
                              "остались в папке\n" + f.out
                            : "Извлечено: 0");
    }
}
