// korvex-cli extract --all, delete, rename, check, info and the JSON documents, run as a user
// runs them, on real files.

#include "cli/report_commands.h"
#include "engine/archive.h"
#include "engine/names.h"
#include "tests/cli/cli_run.h"
#include "tests/support/archive_builder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace korvex;
using namespace korvex::test;

namespace {

// Bytes back from the hex of a JSON name.
std::string fromHex(const std::string& hex) {
    // Digits are taken in pairs, so "D4C0" gives the bytes D4 and C0 and an odd last digit is
    // dropped. A pair such as "zz" makes std::stoi throw, which fails the calling test.
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// The last hex escape ends at the dot, which is no hex digit, so the name is 8 bytes long.
const std::string kCp1251Name = "\xD4\xC0\xC9\xCB.txd"; // ФАЙЛ.txd in Windows-1251: no UTF-8

// Slots follow the order of the add calls, from 0, and the expected slot numbers in the tests rest
// on that order. The number after the data is the first sector: the 3000 bytes of car.dff fill
// sectors 10 and 11 of 2048 bytes each, so CAR.DFF starts at 12. Slots 0 and 1 differ only in
// letter case, and slot 3 holds a backslash, which check reports.
struct Fixture {
    TempDir tmp;
    explicit Fixture(bool single = true) {
        std::filesystem::create_directory(tmp.file("out"));
        test::ArchiveBuilder b;
        b.add("car.dff", test::pattern(3000, 1), 10)
            .add("CAR.DFF", test::pattern(100, 2), 12)
            .add(kCp1251Name, "cp", 13)
            .add("a\\b.dff", "slash", 14)
            .add("wheel.txd", "w", 15);
        // The last argument asks for a .dir and .img pair, hence the negation.
        writeArchive(b, tmp.file("a.img"), !single);
    }
    // Status and standard error are dropped, so a failing list shows up only as text that differs
    // from what the caller expects.
    std::string list() { return runCli(tmp, "list a.img").out; }
};

} // namespace

// Names are matched without regard to case and the later slot wins: CAR.DFF in slot 1 shadows
// car.dff in slot 0. Of four entries, three are written and one is reported as left out, in both
// layouts.
TEST(CliExtractAll, EveryEntryOnceAndTheShadowedOnesNamed) {
    for (const bool single : {true, false}) {
        SCOPED_TRACE(single ? "single-file" : "pair");
        TempDir tmp;
        std::filesystem::create_directory(tmp.file("out"));
        test::ArchiveBuilder b;
        b.add("car.dff", test::pattern(3000, 1), 10)
            .add("CAR.DFF", test::pattern(100, 2), 12)
            .add("hud.txd", "cp", 13)
            .add("wheel.txd", "w", 15);
        writeArchive(b, tmp.file("a.img"), !single);
        CliRun r = runCli(tmp, "extract a.img --to out --all");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(contains(r.err, "Извлечено: 3\n\nНе извлечено записей с повторяющимся именем: 1"))
            << r.err;
        EXPECT_TRUE(contains(r.err, "слот 0: car.dff (извлечена запись слота 1)")) << r.err;
        std::vector<std::string> written;
        for (const auto& e : std::filesystem::directory_iterator(tmp.file("out")))
            written.push_back(e.path().filename().string());
        // A directory iterator gives no fixed order. Sorting by byte puts the upper-case CAR.DFF
        // first.
        std::sort(written.begin(), written.end());
        EXPECT_EQ(written, (std::vector<std::string>{"CAR.DFF", "hud.txd", "wheel.txd"}));
        // An entry is extracted in whole sectors, so the 100 bytes come back followed by 1948 zero
        // bytes, 2048 in all. The content also proves that slot 1 was written, not the 3000 bytes
        // of slot 0.
        EXPECT_EQ(test::readFile(tmp.file("out/CAR.DFF")), std::string(test::pattern(100, 2)).append(1948, '\0'));

        // Everything exists now: the questions need --yes.
        EXPECT_EQ(runCli(tmp, "extract a.img --to out --all").status, 2);
        // With -y the overwrite questions count as answered, so the same run that just ended with
        // 2 succeeds.
        EXPECT_EQ(runCli(tmp, "extract -y a.img --to out --all").status, 0);
        EXPECT_EQ(runCli(tmp, "extract a.img --to out --all car.dff").status, 2);
        EXPECT_EQ(runCli(tmp, "extract missing.img --to out --all").status, 3);
    }
}

// The hostile entry comes first, so ok.dff can only appear if the command goes on after the
// failure. Without --keep-going the failure ends the run with status 3; with it the rest is
// extracted and status 1 tells that something was left out.
TEST(CliExtractAll, AHostileNameMeetsTheFailurePrompt) {
    TempDir tmp;
    std::filesystem::create_directory(tmp.file("out"));
    test::ArchiveBuilder().add("../up.dff", "x").add("ok.dff", "fine").writeSingleFile(tmp.file("a.img"));
    CliRun r = runCli(tmp, "extract a.img --to out --all");
    EXPECT_EQ(r.status, 3);
    EXPECT_TRUE(contains(r.err, "Error 123: ")) << r.err;
    r = runCli(tmp, "extract --keep-going a.img --to out --all");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(std::filesystem::exists(tmp.file("out/ok.dff")));
    // Joined to the target folder, ../up.dff would land beside out, in the temporary folder
    // itself, so that is where to look for an escape.
    EXPECT_FALSE(std::filesystem::exists(tmp.file("up.dff")));
}

// The statuses told apart here: 2 for a question left unanswered or a missing operand, 1 for a
// name not in the archive, 3 for an archive that cannot be opened.
TEST(CliDelete, AsksOnceAndReportsMissingNames) {
    Fixture f;
    const std::string before = test::readFile(f.tmp.file("a.img"));
    CliRun r = runCli(f.tmp, "delete a.img car.dff");
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(contains(r.err, "Вы уверены?")) << r.err;
    // An unanswered question must leave the file byte for byte as it was.
    EXPECT_EQ(test::readFile(f.tmp.file("a.img")), before);

    // Car.dff matches both car.dff and CAR.DFF, so one name removes two entries. The missing name
    // turns the status to 1 but does not hold back the deletions.
    r = runCli(f.tmp, "delete --yes a.img Car.dff nothere.dff");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(contains(r.err, "Удалено: 2")) << r.err;
    EXPECT_TRUE(contains(r.err, "нет в архиве: nothere.dff")) << r.err;
    // The remaining entries move up to slots 0 to 2 while their data stays at sectors 13, 14 and
    // 15: delete rewrites the directory and does not move data.
    EXPECT_EQ(f.list(), "0\t13\t1\t" + kCp1251Name + "\n1\t14\t1\ta\\b.dff\n2\t15\t1\twheel.txd\n");

    r = runCli(f.tmp, "delete -y a.img wheel.txd");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(runCli(f.tmp, "delete -y a.img nothere.dff").status, 1);
    EXPECT_EQ(runCli(f.tmp, "delete -y missing.img x").status, 3);
    EXPECT_EQ(runCli(f.tmp, "delete -y a.img").status, 2);
}

TEST(CliRename, StatusesByRule) {
    // Changing only the case of a name is no collision with itself, so the first row succeeds,
    // while a name held by another entry gives error 183. The second row's new name has 25 letters
    // and a 4-byte extension, 29 bytes against the limit of 24.
    const struct {
        const char* args;
        int status;
        const char* says;
    } cases[] = {
        {"rename a.img wheel.txd Wheel.TXD", 0, "Переименовано\nwheel.txd\nв\nWheel.TXD"},
        {"rename a.img wheel.txd abcdefghijklmnopqrstuvwxy.txd", 3, "не длиннее 24 байт"},
        {"rename a.img wheel.txd car.dff", 3, "Error 183: "},
        {"rename a.img wheel.txd ''", 3, "Error 123: "},
        {"rename a.img nothere.dff x.dff", 1, "нет в архиве: nothere.dff"},
        {"rename missing.img a b", 3, "Не удалось открыть IMG архив"},
        {"rename a.img wheel.txd", 2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        // A fresh archive for each row, since a successful rename would take away the wheel.txd
        // that later rows start from.
        Fixture f;
        const CliRun r = runCli(f.tmp, c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_TRUE(contains(r.err, c.says)) << r.err;
    }
}

// Findings give status 1, a clean archive 0 and a file that is not there 3. The fixture has
// exactly two findings, the shared name and the backslash; the name that is no UTF-8 is not one.
TEST(CliCheck, StatusesTextAndJson) {
    Fixture f;
    CliRun r = runCli(f.tmp, "check a.img");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(contains(r.out, "одно имя: слот 0 \"car.dff\", слот 1 \"CAR.DFF\"")) << r.out;
#ifdef _WIN32 // where a backslash separates folders it is shown single
    EXPECT_TRUE(contains(r.out, "не имя файла: имя слота 3 \"a\\b.dff\"")) << r.out;
#else
    EXPECT_TRUE(contains(r.out, "не имя файла: имя слота 3 \"a\\\\b.dff\"")) << r.out;
#endif
    EXPECT_TRUE(contains(r.out, "\nЗаписей: 5\n")) << r.out;

    r = runCli(f.tmp, "check --json a.img");
    EXPECT_EQ(r.status, 1);
    const auto doc = nlohmann::json::parse(r.out);
    EXPECT_FALSE(doc["clean"].get<bool>());
    // This has to stop the test on a mismatch: indexing a const JSON array past its end is
    // undefined behaviour.
    ASSERT_EQ(doc["findings"].size(), 2u);
    EXPECT_EQ(doc["findings"][0]["kind"], "equalKeys");
    // Slot 1 is the entry a lookup by this name finds, the same one extract --all writes.
    EXPECT_EQ(doc["findings"][0]["foundSlot"], 1);
    EXPECT_EQ(doc["summary"]["entries"], 5);

    TempDir clean;
    // Only the .img is named on the command line below; the directory is found as the .dir of the
    // same name beside it.
    test::ArchiveBuilder().add("a.dff", "a").writePair(clean.file("c.img"), clean.file("c.dir"));
    r = runCli(clean, "check c.img");
    EXPECT_EQ(r.status, 0) << r.out;
    // rfind with position 0 finds the text only at the very start, so this tests a prefix.
    EXPECT_EQ(r.out.rfind("Ошибок не найдено\n\nЗаписей: 1\n", 0), 0u) << r.out;
    EXPECT_EQ(runCli(clean, "check missing.img").status, 3);

    // A count past the end of the file: other commands cannot open it, check reports it.
    test::ArchiveBuilder().addRecord(0, 0, "a.dff").count(9).writeSingleFile(clean.file("d.img"));
    // The header promises 9 records where one was added. An ordinary command gives up with 3,
    // while check treats the same damage as a finding and ends with 1.
    EXPECT_EQ(runCli(clean, "list d.img").status, 3);
    r = runCli(clean, "check --json d.img");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(nlohmann::json::parse(r.out)["findings"][0]["kind"], "countPastEnd");
}

// Entry names are plain bytes, but JSON text must be UTF-8. nameHex therefore carries the exact
// bytes of each name, and name is null where they are not UTF-8. The archive is read through the
// engine as well, so the JSON is compared with the records themselves.
TEST(CliJson, NamesRoundTripTheirBytes) {
    Fixture f;
    const CliRun r = runCli(f.tmp, "list --json a.img");
    // Without this stop, parsing the output of a failed run would throw and hide the message on
    // standard error.
    ASSERT_EQ(r.status, 0) << r.err;
    const auto doc = nlohmann::json::parse(r.out);
    EXPECT_EQ(doc["layout"], "VER2");
    engine::Archive archive;
    ASSERT_TRUE(archive.open(f.tmp.file("a.img"), false));
    // The loop indexes both sides by slot, so the sizes must agree before it starts.
    ASSERT_EQ(doc["entries"].size(), archive.records().size());
    for (std::size_t s = 0; s < archive.records().size(); ++s) {
        const auto& e = doc["entries"][s];
        const std::string name = engine::recordName(archive.records()[s]);
        EXPECT_EQ(e["slot"], s);
        EXPECT_EQ(e["offset"], archive.records()[s].offset);
        EXPECT_EQ(fromHex(e["nameHex"].get<std::string>()), name);
        // D4 opens a two-byte UTF-8 sequence, but C0 is no continuation byte, so this name has no
        // text form.
        if (name == kCp1251Name)
            EXPECT_TRUE(e["name"].is_null());
        else
            EXPECT_EQ(e["name"].get<std::string>(), name);
    }
    EXPECT_EQ(runCli(f.tmp, "list --json missing.img").status, 3);
}

TEST(CliJson, Utf8Rule) {
    // No bytes, one-byte, two-byte and four-byte characters.
    for (const char* ok : {"", "car.dff", "ф.txd", "\xF0\x9F\x98\x80"})
        EXPECT_TRUE(cli::isUtf8(ok)) << ok;
    // In order: a lead byte without a continuation, an overlong form of the slash, a surrogate
    // (U+D800), a three-byte sequence cut short, a value past U+10FFFF (U+110000), and a
    // continuation byte with no lead. A decoder that only counts continuation bytes would accept
    // the second, third and fifth.
    for (const char* bad : {"\xD4\xC0", "\xC0\xAF", "\xED\xA0\x80", "\xE2\x82", "\xF4\x90\x80\x80", "\x80"})
        EXPECT_FALSE(cli::isUtf8(bad)) << bad;
}

TEST(CliInfo, LayoutFilesAndSummary) {
    // Built as a pair, so that there is a separate directory file to name.
    Fixture f(false);
    CliRun r = runCli(f.tmp, "info a.img");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("Формат: .dir и .img (два файла)\nФайл данных: a.img\nКаталог: a.dir\nЗаписей: 5\n", 0), 0u)
        << r.out;
    r = runCli(f.tmp, "info --json a.img");
    EXPECT_EQ(r.status, 0);
    const auto doc = nlohmann::json::parse(r.out);
    EXPECT_EQ(doc["layout"], "pair");
    EXPECT_EQ(doc["directoryFile"], "a.dir");
    // Shadowed entries count too: car.dff and CAR.DFF are two of the five.
    EXPECT_EQ(doc["summary"]["entries"], 5);
    EXPECT_EQ(runCli(f.tmp, "info missing.img").status, 3);
}

TEST(CliReplace, SaysWhenANameIsCutTo24Bytes) {
    Fixture f;
    // 26 letters and a 4-byte extension make 30 bytes. The cut falls after x, the 24th, so the
    // stored name loses its extension as well.
    test::writeFile(f.tmp.file("abcdefghijklmnopqrstuvwxyz.dff"), "long");
    test::writeFile(f.tmp.file("short.dff"), "s");
    const CliRun r = runCli(f.tmp, "replace -y a.img abcdefghijklmnopqrstuvwxyz.dff short.dff");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "Имя длиннее 24 байт: abcdefghijklmnopqrstuvwxyz.dff\n"
                                "в архиве будет записано как abcdefghijklmnopqrstuvwx\n"))
        << r.err;
    EXPECT_FALSE(contains(r.err, "short.dff\nв архиве")) << r.err;
    // The tab and the newline around the name make sure that it is stored at exactly 24 bytes, not
    // merely starting with them.
    EXPECT_TRUE(contains(f.list(), "\tabcdefghijklmnopqrstuvwx\n"));
}

// Two files the archive would store under one key: refused before anything is written, both
// named; the archive stays as it was.
TEST(CliReplace, FilesThatWouldShareAKeyAreRefusedNamingBoth) {
    Fixture f;
    const std::string before = test::readFile(f.tmp.file("a.img"));
    // The two names differ only in the extension, from byte 28 on. Cut to 24 bytes both become
    // vehicle_pack_sultan_whee, so storing one after the other would leave a single entry.
    test::writeFile(f.tmp.file("vehicle_pack_sultan_wheels.dff"), "model");
    test::writeFile(f.tmp.file("vehicle_pack_sultan_wheels.txd"), "texture");
    const CliRun r =
        runCli(f.tmp, "replace -y a.img vehicle_pack_sultan_wheels.dff vehicle_pack_sultan_wheels.txd");
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_TRUE(contains(r.err, "под именем vehicle_pack_sultan_whee:\nvehicle_pack_sultan_wheels.dff\n"
                                "vehicle_pack_sultan_wheels.txd\n"))
        << r.err;
    EXPECT_FALSE(contains(r.err, "Заменить?")) << r.err;
    EXPECT_EQ(test::readFile(f.tmp.file("a.img")), before);
}

// A NAME over 24 bytes is looked up by its first 24: delete, rename and extract say so before
// they act, and delete's question names the entry it found.
TEST(CliLongNames, ANameOver24BytesIsReportedWithWhatItIsLookedUpAs) {
    // 24 letters that match the stored entry, then a tail that matches nothing. The lookup
    // succeeds only because the tail is ignored.
    const std::string longName = "abcdefghijklmnopqrstuvwxTOTALLY-DIFFERENT.txd";
    const std::string note = "Имя длиннее 24 байт: " + longName +
                             "\nв архиве ищется как abcdefghijklmnopqrstuvwx\n";
    // Even with -y delete prints its question, which lets the first row check that it shows the
    // stored name and not the one typed. In the extract row the folder part is dropped before the
    // 24 bytes are counted, so the note names the file alone.
    const struct {
        std::vector<std::string> args;
        int status;
        const char* says; // besides the note
    } cases[] = {
        {{"delete", "-y", "a.img", longName},
         0,
         "записей: 1?\n\nabcdefghijklmnopqrstuvwx\n\nВы уверены?"},
        {{"rename", "a.img", longName, "short.txd"}, 0, "Переименовано\nabcdefghijklmnopqrstuvwx\nв\nshort.txd"},
        {{"extract", "a.img", "--to", "out", "some/folder/" + longName}, 0, "Извлечено: 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        Fixture f;
        // This replaces the fixture's archive; only its temporary folder and out are used. car.dff
        // is there for the second command, which needs an entry that none of the rows touches.
        test::ArchiveBuilder()
            .add("abcdefghijklmnopqrstuvwx", "long")
            .add("car.dff", "car")
            .writeSingleFile(f.tmp.file("a.img"));
        CliRun r = runCli(f.tmp, c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.err.rfind(note, 0), 0u) << r.err; // before anything else
        EXPECT_TRUE(contains(r.err, c.says)) << r.err;
        // A name of 24 bytes or fewer is looked up as it stands: nothing to say.
        r = runCli(f.tmp, {"delete", "-y", "a.img", "car.dff"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_FALSE(contains(r.err, "Имя длиннее")) << r.err;
    }
}

// Every command that stores a name refuses what check reports as no file name (error 123), a
// backslash too, on every system; nothing is written.
TEST(CliPlainNames, WritersRefuseWhatCheckReports) {
    // The fixture's slot 3 already holds a\b.dff. An archive may contain such a name, yet no
    // command may store it, not even over the entry that has it.
    Fixture f;
    const std::string before = test::readFile(f.tmp.file("a.img"));
    CliRun r = runCli(f.tmp, {"rename", "a.img", "wheel.txd", "bad\\name.dff"});
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_TRUE(contains(r.err, "Error 123: ")) << r.err;
    EXPECT_EQ(test::readFile(f.tmp.file("a.img")), before);
#ifndef _WIN32 // a file name with a backslash in it
    test::writeFile(f.tmp.file("a\\b.dff"), "slash");
    r = runCli(f.tmp, {"replace", "-y", "a.img", "a\\b.dff"});
    EXPECT_EQ(r.status, 3) << r.err; // the failure ends the command without --keep-going
    EXPECT_TRUE(contains(r.err, "Не удалось добавить/заменить\na\\\\b.dff\n")) << r.err;
    EXPECT_TRUE(contains(r.err, "Error 123: ")) << r.err;
    r = runCli(f.tmp, {"replace", "-y", "--keep-going", "a.img", "a\\b.dff"});
    EXPECT_EQ(r.status, 1) << r.err;
    // Going on after the failure changes the status from 3 to 1, but with no other file to store
    // the archive must still be unchanged.
    EXPECT_EQ(test::readFile(f.tmp.file("a.img")), before);
#endif
}

// Names and paths in messages on standard error are escaped as list escapes them on a terminal:
// control bytes and the bidirectional controls never reach it.
TEST(CliMessages, NamesAreEscapedAsListShowsThem) {
    const struct {
        // raw is the byte sequence that must not reach the output, shown its escaped form: each
        // byte in octal, so 1B becomes \033 and E2 80 AE becomes \342\200\256. The second name is
        // written as two literals because the f after \xAE would otherwise be read as part of the
        // hex escape.
        std::string name, raw, shown;
        int renameStatus; // a control byte is no file name; a bidirectional control is
    } cases[] = {
        {"\x1b[2Jx.dff", "\x1b", "\\033[2Jx.dff", 3},
        {"a\xE2\x80\xAE" "fdp.dff", "\xE2\x80\xAE", "a\\342\\200\\256fdp.dff", 0},
        {"b\xE2\x81\xA6x.dff", "\xE2\x81\xA6", "b\\342\\201\\246x.dff", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        Fixture f;
        CliRun r = runCli(f.tmp, {"delete", "-y", "a.img", c.name});
        // The name is in no entry, so delete changes nothing and echoes it in the message. The
        // archive is still whole for the rename below.
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_TRUE(contains(r.err, "нет в архиве: " + c.shown)) << r.err;
        EXPECT_FALSE(contains(r.err, c.raw)) << r.err;
#ifndef _WIN32 // there no code page holds these characters: the new name is refused
        r = runCli(f.tmp, {"rename", "a.img", "wheel.txd", c.name});
        EXPECT_EQ(r.status, c.renameStatus) << r.err;
        // Success and failure both show the old and the new name in this form, so one check covers
        // all rows.
        EXPECT_TRUE(contains(r.err, "\nwheel.txd\nв\n" + c.shown + "\n")) << r.err;
        EXPECT_FALSE(contains(r.err, c.raw)) << r.err;
#endif
    }
}

// rebuild --keep-undo as a script runs it: the previous archive kept beside it, history naming
// the rebuild and the bytes it freed, undo --yes bringing the previous archive back byte for
// byte and leaving nothing of the rebuild behind.
TEST(CliUndo, ARebuildKeptForUndoIsListedAndTakenBack) {
    for (const bool single : {true, false}) {
        SCOPED_TRACE(single ? "single-file" : "pair");
        TempDir tmp;
        test::ArchiveBuilder b;
        // a.dff fills sectors 10 and 11 and car.dff starts at 14. The gap at 12 and 13 gives the
        // rebuild something to free.
        b.add("a.dff", test::pattern(4000, 1), 10).add("car.dff", test::pattern(2048, 2), 14);
        writeArchive(b, tmp.file("a.img"), !single);
        const std::string img = test::readFile(tmp.file("a.img"));
        // Empty for a single file, so that the sum of sizes below holds for both layouts.
        const std::string dir = single ? "" : test::readFile(tmp.file("a.dir"));
        CliRun r = runCli(tmp, "rebuild a.img --keep-undo --yes");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(test::readFile(tmp.file("a.img.undo.1.img")), img);
        if (!single) {
            EXPECT_EQ(test::readFile(tmp.file("a.img.undo.1.dir")), dir);
        }
        // Old size minus new size, the directory file included for a pair. It has to be taken
        // between the rebuild and the undo, while the rebuilt files are in place.
        const std::uint64_t freed = img.size() + dir.size() - test::readFile(tmp.file("a.img")).size() -
                                    (single ? 0 : test::readFile(tmp.file("a.dir")).size());
        // The language is fixed because the expected text is English; the other tests here match
        // the Russian messages.
        r = runCli(tmp, "history a.img", "LANG=en_US.UTF-8");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(contains(r.out, "\trebuild, " + std::to_string(freed) + " bytes freed\n")) << r.out;
        r = runCli(tmp, "undo a.img --yes", "LANG=en_US.UTF-8");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(contains(r.err + r.out, "Undone: rebuild")) << r.err << r.out;
        EXPECT_EQ(test::readFile(tmp.file("a.img")), img);
        if (!single) {
            EXPECT_EQ(test::readFile(tmp.file("a.dir")), dir);
        }
        // The .dir name is checked for a single file too, where none should ever have been made.
        for (const char* left : {"a.img.undo.1", "a.img.undo.1.img", "a.img.undo.1.dir"})
            EXPECT_FALSE(std::filesystem::exists(tmp.file(left))) << left;
    }
}
