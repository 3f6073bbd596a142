// No command keeps other commands out of an archive while it waits for the user: every box is
// shown with the archive closed, and what a command asked about is found again, and checked,
// once it opens the archive again. The one exception is a writer's failure prompt after a write
// that failed part-way (the change is finished by Try Again).

#include "commands/commands.h"
#include "engine/names.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/seam.h"
#include "tests/support/archive_builder.h"
#include "tests/support/entry_names.h"
#include "tests/support/fake_ports.h"
#include "tests/support/shown_entries.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

using namespace korvex;
using commands::Button;
using commands::Buttons;
using commands::Icon;
using commands::Outcome;
using test::padded;
using test::TempDir;

namespace {

// One archive per test, in its own temporary folder. Members are initialised in declaration order,
// so tmp must stay first: img, dir and out are all paths taken from it. The dir path is set in the
// single-file layout too, though the constructor then writes no file there.
struct Fixture {
    TempDir tmp;
    bool pair;
    std::string img = tmp.file("a.img");
    std::string dir = tmp.file("a.dir");
    std::string out = tmp.file("out");
    explicit Fixture(bool pairLayout) : pair(pairLayout) {
        std::filesystem::create_directory(out);
        test::ArchiveBuilder b;
        // The entries are chosen for their clashes: car.dff and CAR.DFF differ only in case, and
        // ../evil.dff is a name extraction refuses. Slots count from 0 in this order, so wheel.txd
        // is slot 2 and door.dff slot 4; the tests below rely on both numbers and on the sizes.
        b.add("car.dff", test::pattern(3000, 1), 10)
            .add("CAR.DFF", test::pattern(100, 2), 12)
            .add("wheel.txd", test::pattern(2048, 3), 14)
            .add("../evil.dff", "evil", 15)
            .add("door.dff", test::pattern(500, 4), 16);
        if (pair)
            b.writePair(img, dir);
        else
            b.writeSingleFile(img);
    }
    // The returned callable holds a pointer to this fixture, so it must not outlive it, and the
    // fixture must not be moved while a command is using it.
    commands::ArchivePath path() const {
        return [this] { return img; };
    }
    std::vector<std::string> names() const { return test::entryNames(img); }
    // Whether another command could take the archive for writing now.
    bool free() const {
        // Both files are probed because a pair can be held through either one. A file that does
        // not open is passed over, which covers the single-file layout, where dir does not exist.
        // Each handle lives for one turn of the loop, so the probe does not keep the archive for
        // itself.
        for (const std::string& file : {img, dir}) {
            platform::BinaryFile other;
            if (!other.open(file, platform::BinaryFile::Mode::Read)) continue;
            if (!other.tryLock(platform::BinaryFile::Lock::Exclusive)) return false;
        }
        return true;
    }
};

// Another command on the same archive, answering Yes to everything it asks.
commands::CommandResult replaceWith(const Fixture& f, const std::string& name,
                                    const std::string& data) {
    // The file's own name decides which entry is replaced; when no entry has that name, the data
    // is added as a new one, as new.dff shows below.
    const std::string file = f.tmp.file(name);
    test::writeFile(file, data);
    // A user port of its own keeps this command's boxes out of the list the calling test checks,
    // and keeps them from setting off that test's whileOpen callback again.
    test::FakeUserPort user;
    user.fallback = Button::Yes;
    test::FakeFileListPort list;
    list.add(file);
    return commands::replaceFiles(user, list, f.path(), {});
}

// Matching by name ignores case, so asking for car.dff removes CAR.DFF as well and moves the later
// entries up by two slots.
commands::CommandResult deleteEntry(const Fixture& f, const std::string& name) {
    test::FakeUserPort user;
    user.fallback = Button::Yes;
    return commands::deleteNamed(user, f.path(), {name}, {});
}

} // namespace

// Each box of each command, whatever it asks or tells, while another command tries to take the
// archive for writing.
TEST(Waiting, NoBoxIsShownWithTheArchiveHeld) {
    // One command run that shows at least one box. The run function gets a new fixture and a user
    // port whose folder and whileOpen are already set, so it only prepares files, queues answers
    // and checks the result.
    struct Row {
        const char* what;
        bool pairOnly;
        std::function<void(Fixture&, test::FakeUserPort&)> run;
    };
    const std::vector<Row> rows = {
        {"extract: the replace question, then the count", false,
         [](Fixture& f, test::FakeUserPort& user) {
             // Only wheel.txd is already in the output folder, so a single Yes is enough: door.dff
             // is written without a question.
             test::writeFile(f.out + "/wheel.txd", "mine");
             user.answers = {Button::Yes};
             test::FakeFileListPort list;
             // Nothing is created under /m. The listed paths only supply names, and the last part
             // of each is matched with the entries.
             list.add("/m/wheel.txd");
             list.add("/m/door.dff");
             std::string folder;
             EXPECT_EQ(commands::extractFiles(user, list, f.path(), folder, {}).extracted, 2);
         }},
        {"extract: a failure prompt, then the count", false,
         [](Fixture& f, test::FakeUserPort& user) {
             // A folder with the entry's name cannot be overwritten by a file, so the write fails
             // again after Try Again. Continue then skips that entry, and door.dff is still
             // extracted.
             std::filesystem::create_directory(f.out + "/wheel.txd");
             user.answers = {Button::TryAgain, Button::Continue};
             test::FakeFileListPort list;
             list.add("/m/wheel.txd");
             list.add("/m/door.dff");
             std::string folder;
             EXPECT_EQ(commands::extractFiles(user, list, f.path(), folder, {}).outcome,
                       Outcome::SomeSkipped);
         }},
        {"extract all: the question, a failure prompt, the count", false,
         [](Fixture& f, test::FakeUserPort& user) {
             test::writeFile(f.out + "/door.dff", "mine");
             // The answers follow slot order: Continue for the failure on ../evil.dff in slot 3,
             // then Yes for the existing door.dff in slot 4.
             user.answers = {Button::Continue, Button::Yes};
             std::string folder;
             const commands::CommandResult r = commands::extractAll(user, f.path(), folder, {});
             // Five entries give 3 extracted and 1 skipped: car.dff and CAR.DFF count once,
             // wheel.txd and door.dff once each, and ../evil.dff is the one skipped.
             EXPECT_EQ(r.extracted, 3);
             EXPECT_EQ(r.skipped, 1);
         }},
        {"extract: the open failure of a pair without its directory file", true,
         [](Fixture& f, test::FakeUserPort& user) {
             // With the directory file gone the image cannot be opened as a pair, so the only
             // thing to show is the failure itself.
             std::filesystem::remove(f.dir);
             test::FakeFileListPort list;
             list.add("/m/door.dff");
             std::string folder;
             EXPECT_EQ(commands::extractFiles(user, list, f.path(), folder, {}).outcome,
                       Outcome::Failed);
         }},
        {"delete: the question, then the count", false,
         [](Fixture& f, test::FakeUserPort& user) {
             user.answers = {Button::Yes};
             // Two entries go for one name, because car.dff also matches CAR.DFF.
             EXPECT_EQ(commands::deleteNamed(user, f.path(), {"car.dff"}, {}).deleted, 2);
         }},
        {"delete by slot: the question, then the count", false,
         [](Fixture& f, test::FakeUserPort& user) {
             user.answers = {Button::Yes};
             // The slots are passed out of order on purpose of coverage: both door.dff and
             // wheel.txd must go whichever comes first.
             EXPECT_EQ(commands::deleteSlots(user, f.path(), test::shownEntries(f.img, {4, 2}), {})
                           .deleted,
                       2);
         }},
        {"rename: the report", false,
         [](Fixture& f, test::FakeUserPort& user) {
             EXPECT_EQ(commands::renameNamed(user, f.path(), "door.dff", "gate.dff", {}).renamed,
                       1);
         }},
        {"rename: a refusal", false,
         [](Fixture& f, test::FakeUserPort& user) {
             // Slot 4 is door.dff, and wheel.txd is already the name of slot 2, so the rename is
             // turned down.
             EXPECT_EQ(commands::renameSlot(user, f.path(), test::shownEntries(f.img, {4})[0],
                                            "wheel.txd", {})
                           .outcome,
                       Outcome::Failed);
         }},
        {"replace: the question, then the count", false,
         [](Fixture& f, test::FakeUserPort& user) {
             test::writeFile(f.tmp.file("door.dff"), "new door");
             user.answers = {Button::Yes};
             test::FakeFileListPort list;
             list.add(f.tmp.file("door.dff"));
             EXPECT_EQ(commands::replaceFiles(user, list, f.path(), {}).replaced, 1);
         }},
        {"replace: the data cannot be flushed", false,
         [](Fixture& f, test::FakeUserPort& user) {
             test::writeFile(f.tmp.file("door.dff"), "new door");
             user.answers = {Button::Yes};
             test::FakeFileListPort list;
             list.add(f.tmp.file("door.dff"));
             // The journal flushes three times first (itself, its folder, the old bytes).
             const platform::ScopedFault fault(platform::Fault{platform::FileOp::Sync, 4, 1117});
             // The first three flushes succeed and the fourth, that of the new data, fails. The
             // fault object has to stay in scope until this call returns.
             EXPECT_EQ(commands::replaceFiles(user, list, f.path(), {}).outcome, Outcome::Failed);
         }},
        {"rebuild: the question, then the report", false,
         [](Fixture& f, test::FakeUserPort& user) {
             user.answers = {Button::Yes};
             EXPECT_EQ(commands::rebuildArchive(user, f.path(), {}).outcome, Outcome::Done);
         }},
        {"rebuild: the copy fails", false,
         [](Fixture& f, test::FakeUserPort& user) {
             user.answers = {Button::Yes};
             // The fault is set after the fixture has written its archive, so the first write it
             // meets is the rebuild's own.
             const platform::ScopedFault fault(platform::Fault{platform::FileOp::Write, 1, 112});
             EXPECT_EQ(commands::rebuildArchive(user, f.path(), {}).outcome, Outcome::Failed);
         }},
#ifndef _WIN32 // a link made with a POSIX call
        {"rebuild: the refusal of a pair whose files lie apart", true,
         [](Fixture& f, test::FakeUserPort& user) {
             const std::string elsewhere = f.tmp.file("elsewhere");
             std::filesystem::create_directory(elsewhere);
             // The directory file moves to another folder and a link takes its place, so the pair
             // still opens through f.dir while its real files lie in different folders.
             std::filesystem::rename(f.dir, elsewhere + "/a.dir");
             std::filesystem::create_symlink(elsewhere + "/a.dir", f.dir);
             user.answers = {Button::Yes};
             EXPECT_EQ(commands::rebuildArchive(user, f.path(), {}).outcome, Outcome::Failed);
         }},
#endif
        {"check: the open failure of a pair without its directory file", true,
         [](Fixture& f, test::FakeUserPort& user) {
             // Unlike the commands above, the check takes the image path itself and reports
             // failure through its return value.
             std::filesystem::remove(f.dir);
             commands::ArchiveReport report;
             EXPECT_FALSE(commands::inspectArchive(user, f.img, report));
         }},
    };
    for (const bool pair : {false, true})
        for (const Row& row : rows) {
            // These rows remove or move the directory file, which only a pair has.
            if (row.pairOnly && !pair) continue;
            SCOPED_TRACE(std::string(row.what) + (pair ? " (pair)" : " (single file)"));
            Fixture f(pair);
            test::FakeUserPort user;
            user.pickedFolder = f.out;
            std::vector<std::string> held;
            // The callback runs while a box is on screen. It collects the text of each box shown
            // with the archive held, so a failure names the boxes at fault.
            user.whileOpen = [&](const test::ShownBox& box) {
                if (!f.free()) held.push_back(box.text);
            };
            row.run(f, user);
            // Without this check a command that showed no box at all would pass, since held would
            // be empty too.
            EXPECT_FALSE(user.boxes.empty());
            EXPECT_EQ(held, std::vector<std::string>{});
        }
}

// While delete's question is open another command writes the archive. The entries asked about
// are still there as they were: the deletion goes on, and takes just them.
TEST(Waiting, AnotherCommandWritesWhileTheDeleteQuestionIsOpen) {
    for (const bool pair : {false, true}) {
        SCOPED_TRACE(pair ? "pair" : "single file");
        Fixture f(pair);
        test::FakeUserPort user;
        user.answers = {Button::Yes};
        commands::CommandResult other;
        user.whileOpen = [&](const test::ShownBox& box) {
            // Only the question sets off the other command; the closing count box would otherwise
            // run it a second time.
            if (box.icon == Icon::Question) other = replaceWith(f, "new.dff", "new");
        };
        const commands::CommandResult r = commands::deleteNamed(user, f.path(), {"wheel.txd"}, {});
        EXPECT_EQ(other.outcome, Outcome::Done);
        // The added entry proves that the other command really wrote while the question was open,
        // so the deletion below worked on a changed archive.
        EXPECT_EQ(other.added, 1);
        EXPECT_EQ(r.outcome, Outcome::Done);
        EXPECT_EQ(r.deleted, 1);
        // The order matters: the remaining entries keep their places relative to each other, and
        // new.dff comes last.
        EXPECT_EQ(f.names(), (std::vector<std::string>{"car.dff", "CAR.DFF", "../evil.dff", "door.dff",
                                                       "new.dff"}));
    }
}

// While delete's question is open another command changes what it asked about: nothing is
// deleted, and the user hears why. Where only the slots moved, the entries asked about are still
// the same and go.
TEST(Waiting, ADeleteRefusesWhenWhatItAskedAboutChanged) {
    // What the other command does during the question, whether the deletion must then be refused,
    // and the names left once both have finished.
    struct Row {
        const char* what;
        bool bySlot;
        std::function<void(const Fixture&)> meanwhile;
        bool refused;
        std::vector<std::string> left; // the entries afterwards
    };
    // What counts as changed is the entry's name, place and size in blocks, not its bytes.
    // Replacing the 2048 bytes of wheel.txd with 9000 takes five blocks instead of one and is
    // refused, while 2000 bytes still fit one block and the deletion goes on. Deleting car.dff
    // moves wheel.txd from slot 2 to slot 0: a deletion by name still finds it, one by slot is
    // refused.
    const std::vector<Row> rows = {
        {"the entry is replaced by a larger one", false,
         [](const Fixture& f) { replaceWith(f, "wheel.txd", test::pattern(9000, 9)); }, true,
         {"car.dff", "CAR.DFF", "wheel.txd", "../evil.dff", "door.dff"}},
        {"the entry is renamed", false,
         [](const Fixture& f) {
             test::FakeUserPort user;
             commands::renameNamed(user, f.path(), "wheel.txd", "rim.txd", {});
         },
         true, {"car.dff", "CAR.DFF", "rim.txd", "../evil.dff", "door.dff"}},
        {"the entry is deleted", false, [](const Fixture& f) { deleteEntry(f, "wheel.txd"); }, true,
         {"car.dff", "CAR.DFF", "../evil.dff", "door.dff"}},
        {"an entry before it is deleted, by slot", true,
         [](const Fixture& f) { deleteEntry(f, "car.dff"); }, true, {"wheel.txd", "../evil.dff", "door.dff"}},
        {"an entry before it is deleted, by name", false,
         [](const Fixture& f) { deleteEntry(f, "car.dff"); }, false, {"../evil.dff", "door.dff"}},
        {"the entry is replaced in place by as many blocks", false,
         [](const Fixture& f) { replaceWith(f, "wheel.txd", test::pattern(2000, 9)); }, false,
         {"car.dff", "CAR.DFF", "../evil.dff", "door.dff"}},
    };
    for (const bool pair : {false, true})
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.what) + (pair ? " (pair)" : " (single file)"));
            Fixture f(pair);
            test::FakeUserPort user;
            user.answers = {Button::Yes};
            std::string changed;
            user.whileOpen = [&](const test::ShownBox& box) {
                if (box.icon != Icon::Question) return;
                row.meanwhile(f);
                // The bytes are taken after the other command has finished, so they are what a
                // refused deletion must leave behind.
                changed = test::readFile(f.img) + (pair ? test::readFile(f.dir) : "");
            };
            // For a deletion by slot the shown entries are read before the command starts, so they
            // describe wheel.txd as it was before the other command ran.
            const commands::CommandResult r =
                row.bySlot
                    ? commands::deleteSlots(user, f.path(), test::shownEntries(f.img, {2}), {})
                    : commands::deleteNamed(user, f.path(), {"wheel.txd"}, {});
            EXPECT_EQ(f.names(), row.left);
            // Box 0 is the question and box 1 the count or the refusal. This has to be an ASSERT,
            // because the lines below index box 1.
            ASSERT_EQ(user.boxes.size(), 2u);
            if (!row.refused) {
                EXPECT_EQ(r.outcome, Outcome::Done);
                EXPECT_EQ(user.boxes[1].text, "Удалено: 1");
                continue;
            }
            EXPECT_EQ(r.outcome, Outcome::Failed);
            EXPECT_EQ(r.deleted, 0);
            EXPECT_EQ(user.boxes[1].text, commands::texts::deleteChanged(f.img));
            EXPECT_EQ(user.boxes[1].icon, Icon::Error);
            EXPECT_EQ(user.boxes[1].buttons, Buttons::Ok);
            // A refusal must not write at all, so the files are compared byte for byte and not
            // just by their entry names.
            EXPECT_TRUE(test::readFile(f.img) + (pair ? test::readFile(f.dir) : "") == changed);
        }
}

// While extract's question is open another command changes the entry: the question is asked
// again about the entry as it is now, or, with the entry gone, it is not found.
TEST(Waiting, ExtractFindsTheEntryAgainAfterItsQuestion) {
    for (const bool all : {false, true})
        for (const bool gone : {false, true}) {
            SCOPED_TRACE(std::string(all ? "extract all" : "extract the named") +
                         (gone ? ", the entry deleted" : ", the entry replaced"));
            Fixture f(true);
            test::writeFile(f.out + "/wheel.txd", "mine");
            test::FakeUserPort user;
            user.pickedFolder = f.out;
            // The question, asked again when the entry changed; extract all then meets the
            // unsafe name's failure prompt.
            user.answers = {Button::Yes};
            // Answers are used up in order, so the second Yes must come before the Continue for
            // ../evil.dff, which has a later slot than wheel.txd.
            if (!gone) user.answers.push_back(Button::Yes);
            if (all) user.answers.push_back(Button::Continue);
            const std::string larger = test::pattern(5000, 7);
            int questions = 0;
            user.whileOpen = [&](const test::ShownBox& box) {
                // The archive is changed during the first question only. Replacing the entry again
                // during the second would change once more what was just asked about. Boxes with
                // another icon do not raise the count.
                if (box.icon != Icon::Question || ++questions > 1) return;
                if (gone)
                    EXPECT_EQ(deleteEntry(f, "wheel.txd").deleted, 1);
                else
                    EXPECT_EQ(replaceWith(f, "wheel.txd", larger).replaced, 1);
            };
            test::FakeFileListPort list;
            list.add("/m/wheel.txd");
            list.add("/m/door.dff");
            std::string folder;
            const commands::CommandResult r =
                all ? commands::extractAll(user, f.path(), folder, {})
                    : commands::extractFiles(user, list, f.path(), folder, {});
            // Only questions are gathered, which leaves out the failure prompt and the closing
            // count that share the box list.
            std::vector<std::string> questionsAsked;
            for (const test::ShownBox& box : user.boxes)
                if (box.icon == Icon::Question) questionsAsked.push_back(box.text);
            // door.dff is extracted in all four cases, so a change to one entry does not stop the
            // others. Its 500 bytes come out padded, since the archive stores whole blocks.
            EXPECT_EQ(test::readFile(f.out + "/door.dff"), padded(test::pattern(500, 4)));
            if (gone) {
                EXPECT_EQ(questionsAsked.size(), 1u);
                EXPECT_EQ(r.notFound, std::vector<std::string>{"wheel.txd"});
                // The Yes was given for an entry that no longer exists, so the user's own file
                // must stay as it was.
                EXPECT_EQ(test::readFile(f.out + "/wheel.txd"), "mine");
                continue;
            }
            ASSERT_EQ(questionsAsked.size(), 2u);
            // The two sizes show which entry each question was about: 2048 bytes are one block,
            // and the 5000 bytes of the replacement take three, 3 * 2048 = 6144.
            EXPECT_NE(questionsAsked[0].find("размер: 2048b"), std::string::npos) << questionsAsked[0];
            EXPECT_NE(questionsAsked[1].find("размер: 6144b"), std::string::npos) << questionsAsked[1];
            EXPECT_EQ(test::readFile(f.out + "/wheel.txd"), padded(larger));
            EXPECT_TRUE(r.notFound.empty());
        }
}
