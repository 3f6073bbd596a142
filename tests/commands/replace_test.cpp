#include "commands/commands.h"
#include "engine/names.h"
#include "platform/error.h"
#include "platform/seam.h"
#include "tests/commands/failure_sweep.h"
#include "tests/support/archive_builder.h"
#include "tests/support/fake_ports.h"
#include "tests/support/fault_sweep.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>

using namespace korvex;
using commands::Button;
using commands::Buttons;
using commands::Icon;
using commands::Outcome;
using test::padded;
using test::TempDir;

namespace {

using User = test::FakeUserPort;

std::string failureText(const std::string& path, const std::string& errorPath, std::uint32_t code) {
    return "Не удалось добавить/заменить\n" + path + "\n\nОшибка при работе с файлом\n" + errorPath +
           "\nError " + std::to_string(code) + ": " + platform::systemMessage(code);
}


// What the archive on disk holds under a name, read back through a fresh archive object.
std::optional<std::string> entryData(const std::string& archive, const std::string& name) {
    engine::Archive f;
    if (!f.open(archive, false)) return std::nullopt;
    const auto slot = f.find(name);
    if (!slot) return std::nullopt;
    engine::ByteBuffer buffer;
    if (!f.readEntry(f.records()[*slot], buffer)) return std::nullopt;
    return std::string(buffer.begin(), buffer.end());
}

std::vector<std::string> rowNames(const test::FakeFileListPort& list) {
    std::vector<std::string> names;
    for (const auto& r : list.rows) names.push_back(r.folder + r.fileName);
    return names;
}

struct Fixture {
    TempDir tmp;
    std::string archive = tmp.file("models.img");
    User user;
    test::FakeFileListPort list;
    int pathReads = 0;
    engine::WriteOptions options;

    Fixture() { user.answers = {Button::Yes}; }
    std::string source(const std::string& name, const std::string& data) {
        test::writeFile(tmp.file(name), data);
        list.add(tmp.file(name));
        return tmp.file(name);
    }
    commands::CommandResult run() {
        return commands::replaceFiles(
            user, list,
            [this] {
                ++pathReads;
                return archive;
            },
            options);
    }
};

} // namespace

// The archive's files are flushed once, after the last file and before the report, and only the
// journal's seal follows; a flush that fails is reported instead of "Завершено", and the batch is
// taken back whole.
TEST(Replace, FlushesOnceBeforeTheReport) {
    for (const bool pair : {false, true}) {
        unsigned clean = 0; // the syncs of a run that succeeds
        for (const bool fails : {false, true}) {
            SCOPED_TRACE(std::string(pair ? "pair" : "single file") + (fails ? ", flush fails" : ""));
            Fixture f;
            test::ArchiveBuilder b;
            b.add("car.dff", "c");
            b.write(f.archive, pair);
            const std::string before = test::readFile(f.archive);
            for (const char* name : {"a.dff", "b.dff", "c.dff"}) f.source(name, name);
            // The archive's first file flushed: after it, its other one and the seal.
            const unsigned archiveFlush = clean - (pair ? 2u : 1u);
            commands::CommandResult r;
            unsigned syncs = 0;
            {
                platform::ScopedFault fault(platform::Fault{
                    platform::FileOp::Sync, fails ? archiveFlush : 99u, platform::kErrorIoDevice});
                r = f.run();
                syncs = platform::seam::count(platform::FileOp::Sync);
            }
            ASSERT_EQ(f.user.boxes.size(), 2u);
            if (fails) {
                EXPECT_EQ(r.outcome, Outcome::Failed);
                EXPECT_EQ(f.user.boxes[1].text,
                          "Не удалось записать изменения на диск\n" + f.archive +
                              "\n\nОшибка при работе с файлом\n" + f.archive + "\nError 1117: " +
                              platform::systemMessage(1117));
                EXPECT_EQ(f.user.boxes[1].icon, Icon::Error);
                EXPECT_EQ(f.user.boxes[1].buttons, Buttons::Ok);
                EXPECT_EQ(test::readFile(f.archive), before);
                EXPECT_EQ(f.list.rows.size(), 3u);
            } else {
                clean = syncs;
                EXPECT_EQ(r.outcome, Outcome::Done);
                EXPECT_EQ(f.user.boxes[1].text, "Завершено\n\nЗаменено: 0\nДобавлено: 3");
            }
        }
    }
}

TEST(Replace, ReplacesAndAddsEachListedFile) {
    for (const bool pair : {false, true}) {
        SCOPED_TRACE(pair ? "pair layout" : "single-file layout");
        Fixture f;
        test::ArchiveBuilder b;
        b.add("car.dff", test::pattern(5000, 1)).add("wheel.dff", "w");
        b.write(f.archive, pair);
        const std::string car = test::pattern(3000, 7), fresh = test::pattern(100, 8);
        f.source("CAR.DFF", car);
        f.source("fresh.txd", fresh);
        int readsAtQuestion = -1;
        f.user.whileOpen = [&](const test::ShownBox&) {
            if (readsAtQuestion < 0) readsAtQuestion = f.pathReads;
        };

        const commands::CommandResult r = f.run();
        EXPECT_EQ(r.outcome, Outcome::Done);
        EXPECT_EQ(r.replaced, 1);
        EXPECT_EQ(r.added, 1);
        ASSERT_EQ(f.user.boxes.size(), 2u);
        EXPECT_EQ(f.user.boxes[0].text, "Заменить?");
        EXPECT_EQ(f.user.boxes[0].icon, Icon::Question);
        EXPECT_EQ(f.user.boxes[0].buttons, Buttons::YesNo);
        EXPECT_EQ(f.user.boxes[1].text, "Завершено\n\nЗаменено: 1\nДобавлено: 1");
        EXPECT_EQ(f.user.boxes[1].icon, Icon::Information);
        EXPECT_EQ(f.user.boxes[1].buttons, Buttons::Ok);
        EXPECT_EQ(readsAtQuestion, 0); // the path is read after the question
        EXPECT_EQ(f.pathReads, 1);
        EXPECT_EQ(f.user.maximum, 2);
        EXPECT_EQ(f.user.positions, (std::vector<int>{0, 0, 1, 2}));
        EXPECT_EQ(f.user.eventsProcessed, 2);
        EXPECT_TRUE(f.list.rows.empty());
        EXPECT_EQ(entryData(f.archive, "car.dff"), padded(car));
        EXPECT_EQ(entryData(f.archive, "fresh.txd"), padded(fresh));
        EXPECT_EQ(entryData(f.archive, "wheel.dff"), padded("w"));
    }
}

TEST(Replace, ANoOrAClosedQuestionChangesNothing) {
    for (const Button answer : {Button::No, Button::Closed}) {
        Fixture f;
        test::ArchiveBuilder().add("car.dff", "old").writeSingleFile(f.archive);
        const std::string before = test::readFile(f.archive);
        f.source("car.dff", "new");
        f.user.answers = {answer};
        const commands::CommandResult r = f.run();
        EXPECT_EQ(r.outcome, Outcome::Declined);
        EXPECT_EQ(f.user.boxes.size(), 1u);
        EXPECT_EQ(f.pathReads, 0);
        EXPECT_EQ(test::readFile(f.archive), before);
        EXPECT_EQ(f.list.rows.size(), 1u);
        EXPECT_TRUE(f.user.positions.empty());
    }
}

TEST(Replace, AnArchiveThatDoesNotOpenEndsTheCommand) {
    Fixture f; // no archive
    f.source("car.dff", "new");
    const commands::CommandResult r = f.run();
    EXPECT_EQ(r.outcome, Outcome::Failed);
    ASSERT_EQ(f.user.boxes.size(), 2u);
    EXPECT_EQ(f.user.boxes[1].icon, Icon::Error);
    EXPECT_EQ(f.user.boxes[1].text.rfind("Не удалось открыть IMG архив\n" + f.archive, 0), 0u);
    EXPECT_EQ(f.list.rows.size(), 1u);
}

// Each way one file can fail, answered Continue, Cancel, and Try Again once the cause is gone.
TEST(Replace, FailurePromptsAndTheirAnswers) {
    enum class Cause { SourceMissing, SourceUnreadable, ImgWrite, DirWrite, ShortImgWrite };
    struct Row {
        const char* what;
        Cause cause;
        bool pair;
        std::uint32_t code;
    };
    const std::vector<Row> rows = {
        {"source file missing", Cause::SourceMissing, false, 2},
        {"source read error", Cause::SourceUnreadable, false, 1117},
        {"disk full in the .img", Cause::ImgWrite, false, 112},
        {"the .dir cannot be written", Cause::DirWrite, true, 5},
        {"short write into the .img", Cause::ShortImgWrite, true, 112},
    };
    test::forEachFailureAndAnswer(rows, [](const Row& row, Button answer) {
        Fixture f;
        test::ArchiveBuilder b;
        b.add("first.dff", "1").add("bad.dff", "old bad").add("last.dff", "3");
        const std::string dirPath = f.tmp.file("models.dir");
        if (row.pair)
            b.writePair(f.archive, dirPath);
        else
            b.writeSingleFile(f.archive);
        f.source("first.dff", "one");
        // 2048 bytes: replaced in place, one data write, then the record.
        const std::string badData = test::pattern(2048, 9);
        const std::string bad = f.source("bad.dff", badData);
        f.source("last.dff", "three");
        f.user.answers = {Button::Yes, answer};

        std::optional<platform::ScopedFault> fault;
        std::string errorPath = f.archive;
        switch (row.cause) {
        case Cause::SourceMissing:
            std::filesystem::remove(bad);
            errorPath = bad;
            f.user.whileOpen = [&](const test::ShownBox& box) {
                if (box.buttons == Buttons::CancelTryContinue) test::writeFile(bad, badData);
            };
            break;
        case Cause::SourceUnreadable:
            // Reads: the archive's header and directory, what the journal reads as it begins,
            // the old bytes of the three records and stretches it keeps ahead (10 in all), then
            // first.dff, then bad.dff.
            fault.emplace(platform::Fault{platform::FileOp::Read, 12, 1117});
            errorPath = bad;
            break;
        case Cause::ImgWrite:
            // Writes: the journal (its header and the old bytes of every entry and record),
            // first.dff's data, zeros after it, its record, then bad.dff's data.
            fault.emplace(platform::Fault{platform::FileOp::Write, 5, 112});
            break;
        case Cause::DirWrite:
            fault.emplace(platform::Fault{platform::FileOp::Write, 6, 5});
            errorPath = dirPath;
            break;
        case Cause::ShortImgWrite:
            fault.emplace(platform::Fault{platform::FileOp::Write, 5, 0, true, 1000});
            break;
        }

        const commands::CommandResult r = f.run();
        fault.reset();
        ASSERT_GE(f.user.boxes.size(), 2u);
        test::expectFailurePrompt(f.user.boxes[1], failureText(bad, errorPath, row.code));
        // The file written before the failure stays written unless the batch is given up; the
        // rows of the files put in go once the batch is on the device.
        if (answer != Button::Cancel) {
            EXPECT_EQ(entryData(f.archive, "first.dff"), padded("one"));
        }
        switch (answer) {
        case Button::Continue:
            EXPECT_EQ(r.outcome, Outcome::SomeSkipped);
            ASSERT_EQ(f.user.boxes.size(), 3u);
            EXPECT_EQ(f.user.boxes[2].text, "Завершено\n\nЗаменено: 2\nДобавлено: 0");
            EXPECT_EQ(rowNames(f.list), std::vector<std::string>{bad});
            EXPECT_EQ(entryData(f.archive, "last.dff"), padded("three"));
            break;
        case Button::Cancel:
            EXPECT_EQ(r.outcome, Outcome::Cancelled);
            EXPECT_EQ(f.user.boxes.size(), 2u);
            // Given up, the batch is taken back whole: the file written before the failure too.
            EXPECT_EQ(rowNames(f.list),
                      (std::vector<std::string>{f.tmp.file("first.dff"), bad, f.tmp.file("last.dff")}));
            EXPECT_EQ(entryData(f.archive, "first.dff"), padded("1"));
            EXPECT_EQ(entryData(f.archive, "last.dff"), padded("3"));
            EXPECT_EQ(f.user.positions.back(), 1);
            break;
        default:
            EXPECT_EQ(r.outcome, Outcome::Done);
            ASSERT_EQ(f.user.boxes.size(), 3u);
            EXPECT_EQ(f.user.boxes[2].text, "Завершено\n\nЗаменено: 3\nДобавлено: 0");
            EXPECT_TRUE(f.list.rows.empty());
            EXPECT_EQ(entryData(f.archive, "bad.dff"), badData);
            break;
        }
    });
}

namespace {

// Three entries, each rewritten in place by the batch (the middle one shrinking from three blocks
// to two), so that a failure at any write of the batch meets an entry half rewritten.
struct InPlaceBatch {
    struct File {
        const char* name;
        std::string old, now;
    };
    const std::vector<File> files = {{"first.dff", "1", "one"},
                                     {"bad.dff", test::pattern(3 * 2048, 7), test::pattern(2048 + 100, 9)},
                                     {"last.dff", "3", "three"}};
    Fixture f;
    std::string dir = f.tmp.file("models.dir");
    bool pair;
    explicit InPlaceBatch(bool isPair) : pair(isPair) {
        test::ArchiveBuilder b;
        for (const File& file : files) b.add(file.name, file.old);
        if (pair)
            b.writePair(f.archive, dir);
        else
            b.writeSingleFile(f.archive);
        for (const File& file : files) f.source(file.name, file.now);
        f.user.answers = {Button::Yes, Button::Continue, Button::Continue, Button::Continue};
    }
    std::string bytes() const { return test::readFile(f.archive) + (pair ? "|" + test::readFile(dir) : ""); }
    // The files the failure prompts named.
    std::set<std::string> failedFiles() const {
        std::set<std::string> failed;
        for (const test::ShownBox& box : f.user.boxes)
            if (box.buttons == Buttons::CancelTryContinue)
                for (const File& file : files)
                    if (box.text.starts_with("Не удалось добавить/заменить\n" + f.tmp.file(file.name) + "\n"))
                        failed.insert(file.name);
        return failed;
    }
    // The writes a clean run of the batch makes, for a sweep to fail each in turn.
    static std::vector<unsigned> writesOfACleanRun(bool pair) {
        return test::countOperations({platform::FileOp::Write}, [&] {
            InPlaceBatch clean(pair);
            ASSERT_EQ(clean.f.run().outcome, Outcome::Done);
        });
    }
};

} // namespace

// A write of the batch that fails, each in turn, whole or cut short, answered Continue: the entry
// it was rewriting in place is put back from the journal before the question, whole and old, and
// its record with it; the batch goes on, and undo then takes back the rest. A failure of the
// journal's seal gives the batch up whole.
TEST(Replace, ContinueAfterAFailedWriteLeavesThatEntryWholeAndOld) {
    for (const bool pair : {false, true}) {
        SCOPED_TRACE(pair ? "pair" : "single file");
        const std::vector<platform::FileOp> kinds = {platform::FileOp::Write};
        const std::vector<unsigned> counts = InPlaceBatch::writesOfACleanRun(pair);
        test::failEachOperationInTurn(kinds, counts, 1000, [&](const test::SweptFault& swept) {
            InPlaceBatch batch(pair);
            const std::string before = batch.bytes();
            commands::CommandResult r;
            {
                platform::ScopedFault fault(swept.fault);
                r = batch.f.run();
            }
            if (batch.f.user.boxes.back().text.starts_with("Не удалось записать изменения на диск")) {
                // the seal's write
                EXPECT_EQ(r.outcome, Outcome::Failed);
                EXPECT_TRUE(batch.bytes() == before) << "the archive differs from before";
                return;
            }
            // One file left out, also when the write that failed was the journal's: the next
            // file's write tries the journal again. A write cut short after all it asked is no
            // failure.
            const std::set<std::string> failed = batch.failedFiles();
            EXPECT_LE(failed.size(), 1u);
            EXPECT_EQ(r.outcome, failed.empty() ? Outcome::Done : Outcome::SomeSkipped);
            EXPECT_EQ(batch.f.user.boxes.back().text,
                      "Завершено\n\nЗаменено: " + std::to_string(3 - failed.size()) + "\nДобавлено: 0");
            for (const InPlaceBatch::File& file : batch.files) {
                SCOPED_TRACE(file.name);
                const bool old = failed.contains(file.name);
                EXPECT_TRUE(entryData(batch.f.archive, file.name) == padded(old ? file.old : file.now))
                    << (old ? "not old" : "not new");
            }
            test::FakeUserPort user;
            user.answers = {Button::Yes};
            EXPECT_EQ(commands::undoLast(user, [&] { return batch.f.archive; }, false).undone, 1);
            EXPECT_TRUE(batch.bytes() == before) << "the archive differs from before";
        });
    }
}

// The journal that could not be written (the disk full), or the archive's old bytes that could not
// be read for it, are tried again by Try Again, which then writes the batch; a flush of the
// journal that failed is not tried again: the device may have dropped what it was given.
TEST(Replace, TryAgainAfterTheJournalFailedWritesTheBatchUnlessItsFlushFailed) {
    const struct {
        const char* what;
        platform::Fault fault;
        bool written;
    } cases[] = {
        {"its first write", {platform::FileOp::Write, 1, platform::kErrorDiskFull}, true},
        {"its first write cut short", {platform::FileOp::Write, 1, platform::kErrorDiskFull, true, 1000}, true},
        // One of the old bytes the journal keeps ahead, after the archive's header and records
        // and what the journal reads as it begins.
        {"a read of old bytes", {platform::FileOp::Read, 8, platform::kErrorIoDevice}, true},
        {"its first flush", {platform::FileOp::Sync, 1, platform::kErrorIoDevice}, false},
    };
    for (const bool pair : {false, true})
        for (const auto& k : cases) {
            SCOPED_TRACE(std::string(k.what) + (pair ? ", pair" : ", single file"));
            InPlaceBatch batch(pair);
            const std::string before = batch.bytes();
            // Try Again once; then, for a flush that stays failed, Cancel.
            batch.f.user.answers = {Button::Yes, Button::TryAgain, Button::Cancel};
            commands::CommandResult r;
            {
                platform::ScopedFault fault(k.fault);
                r = batch.f.run();
            }
            ASSERT_GE(batch.f.user.boxes.size(), 2u);
            EXPECT_EQ(batch.f.user.boxes[1].buttons, Buttons::CancelTryContinue);
            EXPECT_EQ(batch.failedFiles().size(), 1u);
            if (k.written) {
                EXPECT_EQ(r.outcome, Outcome::Done);
                EXPECT_EQ(batch.f.user.boxes.back().text, "Завершено\n\nЗаменено: 3\nДобавлено: 0");
                for (const InPlaceBatch::File& file : batch.files)
                    EXPECT_TRUE(entryData(batch.f.archive, file.name) == padded(file.now)) << file.name;
            } else {
                EXPECT_EQ(r.outcome, Outcome::Cancelled);
                ASSERT_EQ(batch.f.user.boxes.size(), 3u);
                EXPECT_EQ(batch.f.user.boxes[2].buttons, Buttons::CancelTryContinue);
                EXPECT_TRUE(batch.bytes() == before) << "the archive differs from before";
            }
        }
}

// A device that fails from some write on, each in turn: an entry rewritten in place that cannot
// be put back stops the batch with nothing asked, and says that the command is taken back whole;
// closing cannot, so the next open does, and the archive is as before.
TEST(Replace, AnEntryThatCannotBePutBackStopsTheBatchToBeTakenBackWhole) {
    for (const bool pair : {false, true}) {
        SCOPED_TRACE(pair ? "pair" : "single file");
        const std::vector<platform::FileOp> kinds = {platform::FileOp::Write};
        const std::vector<unsigned> counts = InPlaceBatch::writesOfACleanRun(pair);
        int stopped = 0;
        test::failEachOperationInTurn(kinds, counts, 1000, [&](test::SweptFault swept) {
            swept.fault.fromThenOn = true;
            InPlaceBatch batch(pair);
            const std::string before = batch.bytes();
            commands::CommandResult r;
            {
                platform::ScopedFault fault(swept.fault);
                r = batch.f.run();
            }
            const std::string& last = batch.f.user.boxes.back().text;
            const std::uint32_t code = swept.shortWrite ? 112 : 1117;
            for (const InPlaceBatch::File& file : batch.files)
                for (const std::string& at : {batch.f.archive, batch.dir})
                    if (last == failureText(batch.f.tmp.file(file.name), at, code) +
                                    "\n\nПрежние байты записи не удалось вернуть на место\n" +
                                    batch.f.archive + "\nError " + std::to_string(code) + ": " +
                                    platform::systemMessage(code) +
                                    "\n\nКоманда остановлена и отменяется целиком: архив снова "
                                    "станет таким, каким был до неё, сразу или, если сейчас в него "
                                    "не удаётся писать, при следующем открытии.") {
                        ++stopped;
                        EXPECT_EQ(r.outcome, Outcome::Failed);
                        EXPECT_TRUE(batch.failedFiles().empty()); // nothing was asked
                    }
            // Anything but a batch that wrote everything (the seal's write cut short after all it
            // asked) ends with the archive as before, once it is opened again.
            const bool done = r.outcome == Outcome::Done;
            for (const InPlaceBatch::File& file : batch.files) {
                SCOPED_TRACE(file.name);
                EXPECT_TRUE(entryData(batch.f.archive, file.name) == padded(done ? file.now : file.old))
                    << (done ? "not new" : "not old");
            }
            if (!done) {
                EXPECT_TRUE(batch.bytes() == before) << "the archive differs from before";
            }
        });
        // At least each entry's data, pad and record failing whole.
        EXPECT_GE(stopped, 3 * 3);
    }
}

TEST(Replace, ContinueForEveryFileLeavesEveryRow) {
    Fixture f;
    test::ArchiveBuilder().add("a.dff", "a").writeSingleFile(f.archive);
    const std::string before = test::readFile(f.archive);
    for (const char* name : {"a.dff", "b.dff", "c.dff"}) f.list.add(f.tmp.file(name)); // none exist
    f.user.answers = {Button::Yes, Button::Continue, Button::Continue, Button::Continue};
    const commands::CommandResult r = f.run();
    EXPECT_EQ(r.outcome, Outcome::SomeSkipped);
    EXPECT_EQ(r.skipped, 3);
    ASSERT_EQ(f.user.boxes.size(), 5u);
    EXPECT_EQ(f.user.boxes[4].text, "Завершено\n\nЗаменено: 0\nДобавлено: 0");
    EXPECT_EQ(f.list.rows.size(), 3u);
    EXPECT_EQ(f.user.eventsProcessed, 0);
    EXPECT_EQ(test::readFile(f.archive), before);
}

TEST(Replace, CancelOnTheFirstFileKeepsEveryRowAndShowsNoReport) {
    Fixture f;
    test::ArchiveBuilder().add("a.dff", "a").writeSingleFile(f.archive);
    f.list.add(f.tmp.file("missing.dff"));
    f.source("a.dff", "new");
    f.user.answers = {Button::Yes, Button::Cancel};
    const commands::CommandResult r = f.run();
    EXPECT_EQ(r.outcome, Outcome::Cancelled);
    EXPECT_EQ(f.user.boxes.size(), 2u);
    EXPECT_EQ(f.list.rows.size(), 2u);
    EXPECT_EQ(f.user.positions.back(), 0);
    EXPECT_EQ(entryData(f.archive, "a.dff"), padded("a"));
}

// Files the archive would store under one key (the first 24 bytes, A-Z folded) are refused
// before anything is asked or written, each of them named; one file listed twice is one file.
TEST(Replace, FilesThatWouldShareAKeyAreRefusedBeforeAnythingIsWritten) {
    const struct {
        const char* what;
        std::vector<std::string> files; // relative to the test's folder, in list order
        const char* storedAs;           // the name they would share; empty: accepted
    } cases[] = {
        {"two names cut to the same 24 bytes",
         {"vehicle_pack_sultan_wheels.dff", "vehicle_pack_sultan_wheels.txd"},
         "vehicle_pack_sultan_whee"},
        {"24 bytes that differ only in case",
         {"Vehicle_pack_sultan_wheels.dff", "other.dff", "vehicle_pack_sultan_WHEELS.txd"},
         "Vehicle_pack_sultan_whee"},
        {"the same name from two folders", {"one/car.dff", "two/Car.dff"}, "car.dff"},
        {"three names whose first 24 bytes agree",
         {"vehicle_pack_sultan_wheels.dff", "vehicle_pack_sultan_wheeLs.dff",
          "vehicle_pack_sultan_whee2.dff"},
         "vehicle_pack_sultan_whee"},
        {"one file listed twice", {"car.dff", "car.dff"}, ""},
        {"names that differ within 24 bytes", {"vehicle_pack_sultan_whe1.dff", "vehicle_pack_sultan_whe2.dff"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        test::ArchiveBuilder().add("other.dff", "o").writeSingleFile(f.archive);
        const std::string before = test::readFile(f.archive);
        for (const std::string& file : c.files) {
            std::filesystem::create_directories(std::filesystem::path(f.tmp.file(file)).parent_path());
            test::writeFile(f.tmp.file(file), file);
            f.list.add(f.tmp.file(file));
        }
        const std::vector<std::string> rowsBefore = rowNames(f.list);
        const commands::CommandResult r = f.run();
        if (std::string(c.storedAs).empty()) {
            EXPECT_EQ(r.outcome, Outcome::Done);
            EXPECT_NE(test::readFile(f.archive), before);
            continue;
        }
        EXPECT_EQ(r.outcome, Outcome::Failed);
        ASSERT_EQ(f.user.boxes.size(), 1u); // no question: nothing would be done
        EXPECT_EQ(f.user.boxes[0].icon, Icon::Error);
        EXPECT_EQ(f.user.boxes[0].buttons, Buttons::Ok);
        const std::string& text = f.user.boxes[0].text;
        EXPECT_EQ(text.rfind("Ничего не записано: ", 0), 0u) << text;
        std::string group = "под именем " + std::string(c.storedAs) + ":";
        for (const std::string& file : c.files)
            if (file != "other.dff") group += "\n" + f.tmp.file(file);
        EXPECT_NE(text.find(group), std::string::npos) << text;
        EXPECT_EQ(f.pathReads, 0);
        EXPECT_EQ(test::readFile(f.archive), before);
        EXPECT_EQ(rowNames(f.list), rowsBefore);
    }
}

// The refusal names every shared name with its files, up to a few of each, so that a box stays
// readable however many there are.
TEST(Replace, TheRefusalListsEveryKeyUpToAFew) {
    std::vector<commands::texts::SameNameGroup> groups;
    for (int g = 0; g < 7; ++g) {
        commands::texts::SameNameGroup group{"name" + std::to_string(g), {}};
        for (int file = 0; file < (g == 0 ? 12 : 2); ++file)
            group.files.push_back("/m/name" + std::to_string(g) + "-" + std::to_string(file));
        groups.push_back(group);
    }
    const std::string text = commands::texts::sameNameRefused(groups);
    EXPECT_NE(text.find("под именем name0:\n/m/name0-0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("/m/name0-9\nи ещё 2\n\nпод именем name1:"), std::string::npos) << text;
    EXPECT_NE(text.find("под именем name4:\n/m/name4-0\n/m/name4-1\n\nи ещё 2\n\n"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("name5"), std::string::npos) << text;
}

// The question names every file whose name the archive keeps only 24 bytes of, and as what,
// before anything is written; without such a file it is "Заменить?" alone.
TEST(Replace, TheQuestionSaysWhichNamesAreStoredShorter) {
    Fixture f;
    test::ArchiveBuilder().add("other.dff", "o").writeSingleFile(f.archive);
    const std::string before = test::readFile(f.archive);
    f.source("vehicle_pack_sultan_wheels.dff", "wheels");
    f.source("short.txd", "s");
    std::string hostile; // shown escaped
#ifndef _WIN32           // a file name with a control byte
    f.source("\x1b[2Jabcdefghijklmnopqrstuvwxyz.dff", "hostile");
    hostile = "Имя длиннее 24 байт: \\033[2Jabcdefghijklmnopqrstuvwxyz.dff\n"
              "в архиве будет записано как \\033[2Jabcdefghijklmnopqrst\n";
#endif
    f.user.answers = {Button::No};
    EXPECT_EQ(f.run().outcome, Outcome::Declined);
    ASSERT_EQ(f.user.boxes.size(), 1u);
    EXPECT_EQ(f.user.boxes[0].text,
              "Имя длиннее 24 байт: vehicle_pack_sultan_wheels.dff\n"
              "в архиве будет записано как vehicle_pack_sultan_whee\n" +
                  hostile + "\nЗаменить?");
    EXPECT_EQ(f.user.boxes[0].icon, Icon::Question);
    EXPECT_EQ(test::readFile(f.archive), before);

    // Many of them: the first ten, then how many more.
    Fixture many;
    test::ArchiveBuilder().writeSingleFile(many.archive);
    for (int i = 100; i < 113; ++i) many.source("abcdefghijklmnopqrstu" + std::to_string(i) + ".dff", "x");
    many.user.answers = {Button::No};
    many.run();
    ASSERT_EQ(many.user.boxes.size(), 1u);
    const std::string& text = many.user.boxes[0].text;
    EXPECT_NE(text.find("abcdefghijklmnopqrstu109.dff\nв архиве будет записано как "
                        "abcdefghijklmnopqrstu109\nи ещё 3\n\nЗаменить?"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("abcdefghijklmnopqrstu110.dff"), std::string::npos) << text;
}

TEST(Replace, NamesMatchByKeyAndTheOptionsApply) {
    // 30 characters: the entry keeps the first 24, and a later file agreeing with them replaces it.
    Fixture f;
    f.options.rewriteNames = false;
    test::ArchiveBuilder().add("ABCDEFGHIJKLMNOPQRSTUVWX", "old").writeSingleFile(f.archive);
    f.source("abcdefghijklmnopqrstuvwxyz1234.dff", "new");
    const commands::CommandResult r = f.run();
    EXPECT_EQ(r.replaced, 1);
    engine::Archive check;
    ASSERT_TRUE(check.open(f.archive, false));
    ASSERT_EQ(check.records().size(), 1u);
    EXPECT_EQ(engine::recordName(check.records()[0]),
              "ABCDEFGHIJKLMNOPQRSTUVWX"); // kept: rewriteNames off
}

TEST(Replace, RowsDroppedDuringTheCommandAreNotPartOfIt) {
    Fixture f;
    test::ArchiveBuilder().add("a.dff", "a").writeSingleFile(f.archive);
    f.source("a.dff", "new a");
    f.source("b.dff", "new b");
    test::writeFile(f.tmp.file("dropped.dff"), "dropped");
    f.user.onEvents = [&] {
        f.list.add(f.tmp.file("dropped.dff"));
        f.user.onEvents = nullptr;
    };
    const commands::CommandResult r = f.run();
    EXPECT_EQ(r.replaced + r.added, 2);
    EXPECT_EQ(rowNames(f.list), std::vector<std::string>{f.tmp.file("dropped.dff")});
    EXPECT_FALSE(entryData(f.archive, "dropped.dff"));
    EXPECT_EQ(f.user.maximum, 2);
}

// The user's stop after a file (the window's Cancel): the files before it are in the archive, the
// others are not and stay in the list, the batch is still flushed, and the report says what was
// not written.
TEST(Replace, AStopAfterAFileKeepsWhatWasWrittenAndReportsWhatWasLeft) {
    Fixture f;
    test::ArchiveBuilder().add("car.dff", "old car").writeSingleFile(f.archive);
    f.source("car.dff", "new car");
    f.source("one.txd", "one");
    f.source("two.txd", "two");
    f.source("three.txd", "three");
    f.user.stopWhen = [&] { return f.user.stopsAsked == 2; }; // after the second file

    const commands::CommandResult r = f.run();
    EXPECT_EQ(r.outcome, Outcome::Cancelled);
    EXPECT_EQ(r.replaced, 1);
    EXPECT_EQ(r.added, 1);
    EXPECT_EQ(entryData(f.archive, "car.dff"), padded("new car"));
    EXPECT_EQ(entryData(f.archive, "one.txd"), padded("one"));
    engine::Archive after;
    ASSERT_TRUE(after.open(f.archive, false));
    EXPECT_EQ(after.records().size(), 2u);
    EXPECT_FALSE(after.find("two.txd").has_value());
    after.close();
    ASSERT_EQ(f.list.rows.size(), 2u);
    EXPECT_EQ(f.list.rows[0].fileName, "two.txd");
    ASSERT_EQ(f.user.boxes.size(), 2u);
    EXPECT_EQ(f.user.boxes[1].text,
              "Остановлено\n\nЗаменено: 1\nДобавлено: 1\n\nНе записано файлов: 2 из 4; записи с их "
              "именами в архиве остались как были.");
    EXPECT_EQ(f.user.boxes[1].icon, Icon::Information);
}
