// Extract everything, delete, rename and the archive report, over the scripted user port.

#include "commands/commands.h"
#include "engine/names.h"
#include "platform/error.h"
#include "tests/support/archive_builder.h"
#include "tests/support/entry_names.h"
#include "tests/support/fake_ports.h"
#include "tests/support/shown_entries.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>

using namespace korvex;
using commands::Button;
using commands::Buttons;
using commands::Icon;
using commands::Outcome;
using test::entryNames;
using test::padded;
using test::TempDir;

namespace {

// Names directly inside the folder, without descending into subfolders. directory_iterator gives
// no fixed order, so they are sorted to let a test compare the whole list; uppercase letters come
// before lowercase, so "CAR.DFF" precedes "wheel.txd".
std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// A four-entry archive with an empty folder beside it. Slots follow the order of the add calls: 0
// and 1 share a key because their names differ only in case, 2 has a name that climbs out of the
// folder, and 3 is ordinary. tmp must stay declared before img and out, whose initialisers call
// it.
struct Fixture {
    TempDir tmp;
    std::string img = tmp.file("a.img");
    std::string out = tmp.file("out");
    explicit Fixture(bool single) {
        std::filesystem::create_directory(out);
        test::ArchiveBuilder b;
        b.add("car.dff", test::pattern(3000, 1), 10)
            .add("CAR.DFF", test::pattern(100, 2), 12)
            .add("../evil.dff", "evil", 13)
            .add("wheel.txd", test::pattern(2048, 3), 14);
        // The pair form puts the directory in a.dir, yet the commands are still handed only the
        // .img path.
        if (single)
            b.writeSingleFile(img);
        else
            b.writePair(img, tmp.file("a.dir"));
    }
    // The callable reads img through this when it is called, so the fixture must stay alive and in
    // place until the command returns.
    commands::ArchivePath path() const {
        return [this] { return img; };
    }
};

} // namespace

// Four runs: each archive layout with each answer to the prompt raised by slot 2. Continue skips
// that entry and goes on, while Cancel ends the run but keeps what was already written.
TEST(ExtractAll, WritesTheFoundEntryOfEachKeyAndRefusesUnsafeNames) {
    for (const bool single : {true, false}) {
        SCOPED_TRACE(single ? "single-file" : "pair");
        for (const Button atFailure : {Button::Continue, Button::Cancel}) {
            Fixture f(single);
            test::FakeUserPort user;
            user.pickedFolder = f.out;
            user.answers = {atFailure};
            std::string folder;
            const commands::CommandResult r = commands::extractAll(user, f.path(), folder, {});
            // Slot 0 is shadowed by slot 2's key; the unsafe name meets the failure prompt.
            ASSERT_EQ(r.shadowed.size(), 1u);
            EXPECT_EQ(r.shadowed[0].slot, 0u);
            EXPECT_EQ(r.shadowed[0].name, "car.dff");
            // Looking the shared key up gives slot 1, so that entry is extracted and slot 0 is
            // only reported.
            EXPECT_EQ(r.shadowed[0].foundSlot, 1u);
            // An ASSERT returns from the whole test when it fails, which keeps boxes[0] below from
            // indexing an empty vector.
            ASSERT_GE(user.boxes.size(), 1u);
            EXPECT_EQ(user.boxes[0].buttons, Buttons::CancelTryContinue);
            EXPECT_NE(user.boxes[0].text.find("Error 123: "), std::string::npos) << user.boxes[0].text;
            if (atFailure == Button::Cancel) {
                EXPECT_EQ(r.outcome, Outcome::Cancelled);
                // Slot 1 was written before the prompt for slot 2 and stays on disk; slot 3,
                // wheel.txd, is never reached.
                EXPECT_EQ(filesIn(f.out), std::vector<std::string>{"CAR.DFF"});
                continue;
            }
            EXPECT_EQ(r.outcome, Outcome::SomeSkipped);
            EXPECT_EQ(filesIn(f.out), (std::vector<std::string>{"CAR.DFF", "wheel.txd"}));
            // The contents tell the two entries of one key apart: these are slot 1's 100 bytes in
            // padded form, not slot 0's 3000.
            EXPECT_EQ(test::readFile(f.out + "/CAR.DFF"), padded(test::pattern(100, 2)));
            // The closing summary counts the two files written and lists the shadowed entry. The
            // name refused at slot 2 is not repeated here, as it already had its own prompt.
            EXPECT_EQ(user.boxes.back().text,
                      "Извлечено: 2\n\nНе извлечено записей с повторяющимся именем: 1 (по этому "
                      "имени находится другая запись)\nслот 0: car.dff (извлечена запись слота 1)");
            // Progress runs over all four slots, including the shadowed and the refused one,
            // although only two files are written.
            EXPECT_EQ(user.maximum, 4);
            // Joined to the out folder, "../evil.dff" would land one level up, where
            // filesIn(f.out) could not see it, so the parent is checked by itself.
            EXPECT_FALSE(std::filesystem::exists(f.tmp.file("evil.dff")));
        }
    }
}

// Names are matched by key, without regard to case: "Car.dff" is the spelling of neither entry,
// yet selects both slot 0 and slot 1. Declining, deleting and finding nothing are run in turn for
// each layout.
TEST(DeleteNamed, AsksOnceAndRemovesEveryEntryOfTheKey) {
    for (const bool single : {true, false}) {
        SCOPED_TRACE(single ? "single-file" : "pair");
        {
            Fixture f(single);
            test::FakeUserPort user;
            user.answers = {Button::No};
            const auto r = commands::deleteNamed(user, f.path(), {"Car.dff", "nothere.dff"}, {});
            EXPECT_EQ(r.outcome, Outcome::Declined);
            // A name that matches nothing is returned in the result and does not stop the question
            // about the others; the single box shows it gets no message of its own.
            EXPECT_EQ(r.notFound, std::vector<std::string>{"nothere.dff"});
            ASSERT_EQ(user.boxes.size(), 1u);
            // The entries that would go, each by name.
            EXPECT_EQ(user.boxes[0].text, "Удалить из архива\n\"" + f.img +
                                              "\"\nзаписей: 2?\n\ncar.dff\nCAR.DFF\n\nВы уверены?");
            EXPECT_EQ(user.boxes[0].icon, Icon::Question);
            EXPECT_EQ(entryNames(f.img).size(), 4u);
        }
        // A fresh archive for the accepted run, separate from the one in the declined run above.
        Fixture f(single);
        test::FakeUserPort user;
        user.answers = {Button::Yes};
        const auto r = commands::deleteNamed(user, f.path(), {"Car.dff", "WHEEL.TXD"}, {});
        EXPECT_EQ(r.outcome, Outcome::Done);
        // Two names remove three entries: car.dff and CAR.DFF through one key, wheel.txd through
        // the other.
        EXPECT_EQ(r.deleted, 3);
        EXPECT_EQ(user.boxes.back().text, "Удалено: 3");
        EXPECT_EQ(entryNames(f.img), std::vector<std::string>{"../evil.dff"});

        // Nothing named is in the archive: no question, nothing written.
        test::FakeUserPort none;
        // Runs on the archive just emptied of car.dff, so the same key that matched two entries
        // before now matches none.
        const auto n = commands::deleteNamed(none, f.path(), {"car.dff"}, {});
        EXPECT_EQ(n.notFound, std::vector<std::string>{"car.dff"});
        EXPECT_TRUE(none.boxes.empty());
    }
}

// Delete's question names the entries it deletes, escaped as list shows them, the first twenty of
// a great many, then how many more.
TEST(DeleteSlots, TheQuestionNamesTheEntriesUpToTwenty) {
    TempDir tmp;
    const std::string img = tmp.file("a.img");
    // Twenty-five entries, where slot i holds "e" + i + ".dff" except slot 0, whose name begins
    // with an escape byte that must not reach the question raw.
    test::ArchiveBuilder b;
    b.add("\x1b[2Jtxt.exe", "x");
    for (int i = 1; i < 25; ++i) b.add("e" + std::to_string(i) + ".dff", "x");
    b.writeSingleFile(img);
    const std::string before = test::readFile(img);
    const struct {
        // The first case picks slots 3 and 0 but expects slot 0's name first, so the question
        // follows slot order and not the order of choosing.
        std::vector<std::uint32_t> slots;
        std::string names;
    } cases[] = {
        {{3, 0}, "\\033[2Jtxt.exe\ne3.dff"},
        {[] {
             std::vector<std::uint32_t> all(25);
             for (std::uint32_t s = 0; s < 25; ++s) all[s] = s;
             return all;
         }(),
         [] {
             // Twenty lines are the escaped name plus e1 to e19; e20 to e24 remain, hence the
             // closing "ещё 5".
             std::string lines = "\\033[2Jtxt.exe";
             for (int i = 1; i < 20; ++i) lines += "\ne" + std::to_string(i) + ".dff";
             return lines + "\nи ещё 5";
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slots.size());
        test::FakeUserPort user;
        user.answers = {Button::No};
        const auto r =
            commands::deleteSlots(user, [&] { return img; }, test::shownEntries(img, c.slots), {});
        EXPECT_EQ(r.outcome, Outcome::Declined);
        ASSERT_EQ(user.boxes.size(), 1u);
        // The count in the heading is the full number chosen, 25 in the second case, even though
        // the list below it stops at twenty.
        EXPECT_EQ(user.boxes[0].text, "Удалить из архива\n\"" + img + "\"\nзаписей: " +
                                          std::to_string(c.slots.size()) + "?\n\n" + c.names +
                                          "\n\nВы уверены?");
        EXPECT_EQ(test::readFile(img), before);
    }
}

// Entries chosen in a list of the contents are acted on only while their slots hold the records
// shown: once another program has changed the archive, a slot may hold another entry (or none),
// and then nothing is deleted, renamed or extracted, and the user is told to look again.
TEST(ChosenBySlot, NothingIsDoneWhenASlotNoLongerHoldsTheRecordShown) {
    using commands::ShownEntry;
    // Each row after the first changes one field of the chosen record, so a command that skipped
    // comparing that field would fail its own row. The archive has slots 0 to 2, which makes slot
    // 3 one it lacks.
    const struct {
        const char* what;
        std::function<void(ShownEntry&)> shownAs; // how the list showed slot 2's record
        bool acted;
    } shown[] = {
        {"as it stands", [](ShownEntry&) {}, true},
        {"a slot the archive lacks", [](ShownEntry& e) { e.slot = 3; }, false},
        {"another name", [](ShownEntry& e) { e.name = "gate.dff"; }, false},
        {"the name in other letters", [](ShownEntry& e) { e.name = "DOOR.DFF"; }, false},
        {"another offset", [](ShownEntry& e) { e.offset += 1; }, false},
        {"another size", [](ShownEntry& e) { e.size += 1; }, false},
    };
    // Gives the three commands one signature so that every row above can be run against each of
    // them; refusal builds the exact text that command shows when the record no longer matches.
    struct Command {
        const char* what;
        // Runs the command on the entries chosen (extract: into `out`).
        std::function<commands::CommandResult(test::FakeUserPort&, const std::string& img,
                                              const std::vector<ShownEntry>&,
                                              const std::string& out)>
            run;
        std::function<std::string(const std::string& img)> refusal;
    };
    const Command commandRows[] = {
        {"delete",
         [](test::FakeUserPort& user, const std::string& img, const std::vector<ShownEntry>& chosen,
            const std::string&) {
             // Yes is scripted even for the rows that must be refused: if the check let one
             // through, the deletion would go ahead and the byte comparison would catch it.
             user.answers = {Button::Yes};
             return commands::deleteSlots(user, [&] { return img; }, chosen, {});
         },
         commands::texts::deleteChangedSinceShown},
        {"rename",
         [](test::FakeUserPort& user, const std::string& img, const std::vector<ShownEntry>& chosen,
            const std::string&) {
             // Rename takes a single entry, and back() is the one the row altered.
             return commands::renameSlot(user, [&] { return img; }, chosen.back(), "gate.txd", {});
         },
         commands::texts::renameChangedSinceShown},
        {"extract",
         [](test::FakeUserPort& user, const std::string& img, const std::vector<ShownEntry>& chosen,
            const std::string& out) {
             user.pickedFolder = out;
             std::string folder;
             return commands::extractSlots(user, [&] { return img; }, chosen, folder, {});
         },
         commands::texts::extractChangedSinceShown},
    };
    for (const Command& command : commandRows)
        for (const auto& c : shown) {
            SCOPED_TRACE(std::string(command.what) + ": " + c.what);
            TempDir tmp;
            const std::string img = tmp.file("a.img"), out = tmp.file("out");
            std::filesystem::create_directory(out);
            test::ArchiveBuilder()
                .add("car.dff", test::pattern(3000, 1), 10)
                .add("wheel.txd", test::pattern(100, 2), 12)
                .add("door.dff", test::pattern(500, 3), 14)
                .writeSingleFile(img);
            const std::string before = test::readFile(img);
            // Slot 0 is left as it truly stands and only slot 2 is altered, so delete and extract
            // must refuse the whole choice because of one stale entry, not act on the good one.
            std::vector<ShownEntry> chosen = test::shownEntries(img, {0, 2});
            // Changing the copy that was shown, and not the archive, gives the same mismatch as
            // another program's write, while the file stays comparable byte for byte.
            c.shownAs(chosen.back());
            test::FakeUserPort user;
            const commands::CommandResult r = command.run(user, img, chosen, out);
            ASSERT_FALSE(user.boxes.empty());
            if (c.acted) {
                EXPECT_EQ(r.outcome, Outcome::Done);
                EXPECT_EQ(user.boxes.back().icon, Icon::Information) << user.boxes.back().text;
                // Delete and rename show success by changed archive bytes; extract leaves the
                // archive alone and shows it by two files in the folder. Either sign is accepted.
                EXPECT_TRUE(test::readFile(img) != before || filesIn(out).size() == 2u);
                continue;
            }
            EXPECT_EQ(r.outcome, Outcome::Failed);
            ASSERT_EQ(user.boxes.size(), 1u); // not even the question
            EXPECT_EQ(user.boxes[0].icon, Icon::Error);
            EXPECT_EQ(user.boxes[0].text, command.refusal(img));
            EXPECT_EQ(test::readFile(img), before);
            // For extract, the check comes before any writing: not even slot 0, which still
            // matches, leaves a file behind.
            EXPECT_TRUE(filesIn(out).empty());
        }
}

TEST(RenameNamed, RefusalsAreErrorBoxesAndNothingChanges) {
    // The long name is 25 letters plus ".dff", 29 bytes against a limit of 24. "Wheel.TXD" clashes
    // with wheel.txd because keys ignore case.
    const struct {
        const char* what;
        std::string newName;
        const char* error; // empty: renamed
    } cases[] = {
        {"a new name", "new.dff", ""},
        {"too long", "abcdefghijklmnopqrstuvwxy.dff", "Error 206: "},
        {"another entry's key", "Wheel.TXD", "Error 183: "},
        {"a folder", "a/b.dff", "Error 123: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f(true);
        const std::string before = test::readFile(f.img);
        test::FakeUserPort user;
        const auto r = commands::renameNamed(user, f.path(), "car.dff", c.newName, {});
        ASSERT_EQ(user.boxes.size(), 1u);
        if (*c.error == 0) {
            EXPECT_EQ(r.outcome, Outcome::Done);
            // The name asked for was "car.dff", but the box shows the name stored in the entry the
            // key finds, slot 1. Slot 0, spelled exactly as asked, is not the one renamed.
            EXPECT_EQ(user.boxes[0].text, "Переименовано\nCAR.DFF\nв\nnew.dff");
            EXPECT_EQ(entryNames(f.img)[1], "new.dff");
            continue;
        }
        EXPECT_EQ(r.outcome, Outcome::Failed);
        EXPECT_EQ(user.boxes[0].icon, Icon::Error);
        EXPECT_EQ(user.boxes[0].buttons, Buttons::Ok);
        EXPECT_NE(user.boxes[0].text.find(c.error), std::string::npos) << user.boxes[0].text;
        // The hint about the limit must appear exactly when the length is the reason, so both
        // sides are compared as booleans: true for 29 bytes, false for the 9 of "Wheel.TXD" and
        // the 7 of "a/b.dff".
        EXPECT_EQ(user.boxes[0].text.find("не длиннее 24 байт") != std::string::npos,
                  c.newName.size() > 24)
            << user.boxes[0].text;
        EXPECT_EQ(test::readFile(f.img), before);
    }
    // An unknown old name is handed back in notFound; this run also covers the pair layout, which
    // the cases above do not use.
    Fixture f(false);
    test::FakeUserPort user;
    EXPECT_EQ(commands::renameNamed(user, f.path(), "nothere.dff", "x.dff", {}).notFound,
              std::vector<std::string>{"nothere.dff"});
}

// korvex-cli maps a large directory instead of reading it: the names the findings show are those
// the archive held when it was checked, even when a writer changes them once it is let go.
TEST(InspectArchive, FindingsKeepTheNamesTheArchiveHeldWhenChecked) {
    TempDir tmp;
    test::ArchiveBuilder b;
    // Only slot 4000 has a name worth a finding; the other names are distinct and plain, so
    // exactly one finding is expected.
    for (std::uint32_t i = 0; i < 5000; ++i)
        b.addRecord(0, 0, i == 4000 ? "../evil.dff" : "entry" + std::to_string(i) + ".dff");
    for (const bool pair : {false, true}) {
        SCOPED_TRACE(pair ? "pair" : "single file");
        const std::string img = tmp.file(pair ? "p.img" : "s.img"), dir = tmp.file("p.dir");
        if (pair)
            b.writePair(img, dir);
        else
            b.writeSingleFile(img);
        // This switch outlives the call, so it is turned off before the ASSERT on the result: a
        // failed ASSERT leaves the test at once and would keep mapping on for later tests.
        engine::mapDirectoriesForReading(true);
        test::FakeUserPort user;
        commands::ArchiveReport report;
        const bool inspected = commands::inspectArchive(user, img, report);
        engine::mapDirectoriesForReading(false);
        ASSERT_TRUE(inspected);
        ASSERT_EQ(report.check.findings.size(), 1u);
        ASSERT_EQ(report.check.findings[0].entrySlots, std::vector<std::uint32_t>{4000});
        // Another program renames the entry after the archive was let go.
        {
            // Opening with in and out does not truncate, so only the bytes written change. The
            // enclosing block closes the stream, which flushes the new name before the report is
            // read.
            std::fstream file(pair ? dir : img, std::ios::in | std::ios::out | std::ios::binary);
            // Records are 32 bytes with the name 8 bytes in, and a single file has 8 bytes before
            // the first record. Slot 4000's name is thus at 128016 there and at 128008 in a pair's
            // directory.
            file.seekp(static_cast<std::streamoff>((pair ? 0 : 8) + 32 * 4000 + 8));
            // The two zero bytes bring the 9-character name to 11, the length of "../evil.dff", so
            // no tail of the old name is left.
            file.write("other.dff\0\0", 11);
        }
        // The report must own its copy of the records; one that still pointed into the file would
        // show "other.dff" here.
        EXPECT_EQ(engine::recordName(report.records[4000]), "../evil.dff");
    }
}

TEST(InspectArchive, ReportsFindingsInText) {
    Fixture f(false);
    test::FakeUserPort user;
    commands::ArchiveReport report;
    ASSERT_TRUE(commands::inspectArchive(user, f.img, report));
    EXPECT_FALSE(report.singleFile);
    EXPECT_EQ(report.directoryPath, f.tmp.file("a.dir"));
    // Findings carry slot numbers, and the text function asks this callback for each name. It
    // refers to report, which must outlive it.
    const auto shownName = [&](std::uint32_t s) { return engine::recordName(report.records[s]); };
    std::vector<std::string> lines;
    for (const engine::Finding& finding : report.check.findings)
        lines.push_back(commands::texts::finding(finding, shownName));
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "одно имя: слот 0 \"car.dff\", слот 1 \"CAR.DFF\"; по имени находится слот 1 "
                         "\"CAR.DFF\", остальные скрыты",
                         "не имя файла: имя слота 2 \"../evil.dff\" содержит /, \\, управляющий байт или ..",
                     }));
    // Findings are not failures: they come back in the report, and a successful inspection shows
    // the user no box.
    EXPECT_TRUE(user.boxes.empty());

    commands::ArchiveReport missing;
    EXPECT_FALSE(commands::inspectArchive(user, f.tmp.file("missing.img"), missing));
    ASSERT_EQ(user.boxes.size(), 1u);
    // rfind with position 0 can match only at the start, so this tests the opening line and leaves
    // the path and system message after it unchecked.
    EXPECT_EQ(user.boxes[0].text.rfind("Не удалось открыть IMG архив\n", 0), 0u);
}
