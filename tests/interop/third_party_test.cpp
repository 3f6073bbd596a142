// Archives written by another IMG library (tests/fixtures/third-party/gta-img, MIT): what
// korvex-cli lists, extracts, replaces and rebuilds in them.

#include "engine/archive.h"
#include "tests/cli/cli_run.h"
#include "tests/interop/interop_support.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>

using namespace korvex;
using test::CliRun;
using test::runCli;
using test::TempDir;

namespace {

namespace fs = std::filesystem;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::string block(std::string start) {
    start.resize(2048, '\0');
    return start;
}

const std::string kLongName = "abcdefghijklmnopqrstuvwx"; // 24 bytes: its field holds no zero byte
const std::string kVirgoField = std::string("VIRGO.DFF\0", 10) + std::string(14, '\xFF');
const std::string kLandstalField = std::string("LANDSTAL.DFF\0", 13) + std::string(11, '\xFF');

struct Layout {
    const char* archive;
    std::vector<std::string> files;
    std::string list;            // korvex-cli list, as the library's README gives the records
    std::string virgo, landstal; // the readable entries' bytes; empty when past the end
    std::string repairedList;    // after the entries past the end are replaced
    std::string rebuiltList;
    std::vector<std::pair<std::string, std::uint32_t>> findings; // check's: kind and slot
};

const Layout kLayouts[] = {
    {"v1.img",
     {"v1.img", "v1.dir"},
     "0\t0\t1\tVIRGO.DFF\n1\t1\t2\tLANDSTAL.DFF\n2\t3\t8\t" + kLongName + "\n",
     block("Virgo-v1"),
     "",
     // Both entries lie past the data's end, so neither is there to be rewritten in place: the long
     // one goes to the data's end, and landstal.dff, whose stretch that one then shares, after it.
     "0\t0\t1\tVIRGO.DFF\n1\t5\t1\tlandstal.dff\n2\t2\t3\t" + kLongName + "\n",
     "0\t0\t1\tVIRGO.DFF\n1\t1\t1\tlandstal.dff\n2\t2\t3\t" + kLongName + "\n",
     {{"partlyPastEnd", 1}, {"pastEnd", 2}}}, // sorted
    {"v2.img",
     {"v2.img"},
     "0\t1\t1\tVIRGO.DFF\n1\t2\t1\tLANDSTAL.DFF\n2\t3\t8\t" + kLongName + "\n",
     block("Virgo-v2"),
     std::string(2048, 'X'),
     "0\t1\t1\tVIRGO.DFF\n1\t2\t1\tLANDSTAL.DFF\n2\t3\t3\t" + kLongName + "\n",
     "0\t1\t1\tVIRGO.DFF\n1\t2\t1\tLANDSTAL.DFF\n2\t3\t3\t" + kLongName + "\n",
     {{"pastEnd", 2}}},
};

std::string nameField(const engine::Record& record) {
    return std::string(record.name, engine::kNameSize);
}

std::vector<engine::Record> recordsIn(const std::string& path) {
    engine::Archive archive;
    EXPECT_TRUE(archive.open(path, false)) << path;
    return {archive.records().begin(), archive.records().end()};
}

// The entries that run past the end of their data file, replaced by whole files; returns what each
// entry then holds.
std::vector<std::pair<std::string, std::string>> repair(const TempDir& tmp, const Layout& layout) {
    test::writeFile(tmp.file(kLongName), test::pattern(5000, 3));
    std::string files = "'" + kLongName + "'";
    std::string landstal = layout.landstal;
    if (landstal.empty()) {
        test::copyThirdParty(tmp, {"landstal.dff"});
        files += " landstal.dff";
        landstal = block("LANDSTAL!DFF");
    }
    const CliRun r = runCli(tmp, std::string("replace -y ") + layout.archive + " " + files);
    EXPECT_EQ(r.status, 0) << r.err;
    std::string tail = test::pattern(5000, 3);
    tail.resize(3 * 2048, '\0');
    return {{"VIRGO.DFF", layout.virgo}, {"LANDSTAL.DFF", landstal}, {kLongName, tail}};
}

void expectExtracts(const TempDir& tmp, const char* archive,
                    const std::vector<std::pair<std::string, std::string>>& entries) {
    static int round = 0;
    const std::string out = "out-" + std::to_string(++round);
    fs::create_directory(tmp.file(out));
    std::string names;
    for (const auto& [name, bytes] : entries)
        names += " '" + name + "'";
    const CliRun r = runCli(tmp, std::string("extract ") + archive + " --to " + out + names);
    ASSERT_EQ(r.status, 0) << r.err;
    for (const auto& [name, bytes] : entries) {
        // Extract writes the archive's spelling of the name; a lookup folds A-Z.
        std::optional<std::string> written;
        for (const auto& e : fs::directory_iterator(tmp.file(out)))
            if (strcasecmp(e.path().filename().c_str(), name.c_str()) == 0)
                written = test::readFile(e.path());
        ASSERT_TRUE(written) << name;
        EXPECT_EQ(*written, bytes) << name;
    }
}

void PrintTo(const Layout& layout, std::ostream* os) {
    *os << layout.archive;
}

class ThirdParty : public testing::TestWithParam<Layout> {};

} // namespace

TEST_P(ThirdParty, ListGivesExactlyTheRecords) {
    TempDir tmp;
    const Layout& layout = GetParam();
    test::copyThirdParty(tmp, layout.files);
    const CliRun r = runCli(tmp, std::string("list ") + layout.archive);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, layout.list);

    // The bytes behind a name's zero byte are no part of the name, but they are kept as they are.
    const std::vector<engine::Record> records = recordsIn(tmp.file(layout.archive));
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(nameField(records[0]), kVirgoField);
    EXPECT_EQ(nameField(records[1]), kLandstalField);
    EXPECT_EQ(nameField(records[2]), kLongName);
}

TEST_P(ThirdParty, ReadableEntriesExtractAndThoseRunningPastTheEndFailWithNoOutput) {
    TempDir tmp;
    const Layout& layout = GetParam();
    test::copyThirdParty(tmp, layout.files);
    fs::create_directory(tmp.file("out"));
    const std::pair<std::string, std::string> cases[] = {
        {"VIRGO.DFF", layout.virgo}, {"LANDSTAL.DFF", layout.landstal}, {kLongName, ""}};
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        const CliRun r =
            runCli(tmp, std::string("extract ") + layout.archive + " --to out '" + name + "'");
        if (!bytes.empty()) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(test::readFile(tmp.file("out/" + name)), bytes);
            continue;
        }
        EXPECT_EQ(r.status, 3) << r.err; // the failure stops the command without --keep-going
        EXPECT_TRUE(contains(r.err, std::string("\n") + layout.archive + "\nError 38: ")) << r.err;
        EXPECT_FALSE(fs::exists(tmp.file("out/" + name)));
    }
}

TEST_P(ThirdParty, ReplaceRewritesTheNameFieldOrKeepsItWithKeepNames) {
    const Layout& layout = GetParam();
    const struct {
        const char* flags;
        std::string field;
        const char* listedName;
    } cases[] = {
        {"", std::string("virgo.dff") + std::string(15, '\0'), "virgo.dff"},
        {"--keep-names ", kVirgoField, "VIRGO.DFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        TempDir tmp;
        test::copyThirdParty(tmp, layout.files);
        test::copyThirdParty(tmp, {"virgo.dff"});
        const std::vector<engine::Record> before = recordsIn(tmp.file(layout.archive));
        const CliRun r =
            runCli(tmp, std::string("replace -y ") + c.flags + layout.archive + " virgo.dff");
        ASSERT_EQ(r.status, 0) << r.err;

        const std::vector<engine::Record> after = recordsIn(tmp.file(layout.archive));
        ASSERT_EQ(after.size(), 3u);
        EXPECT_EQ(nameField(after[0]), c.field);
        EXPECT_EQ(after[0].offset, before[0].offset); // 9 bytes fit in the entry's block
        EXPECT_EQ(after[0].size, 1u);
        for (std::size_t slot : {1u, 2u}) {
            EXPECT_EQ(nameField(after[slot]), nameField(before[slot]));
            EXPECT_EQ(after[slot].offset, before[slot].offset);
            EXPECT_EQ(after[slot].size, before[slot].size);
        }
        EXPECT_EQ(test::cliList(tmp, layout.archive)[0].name, c.listedName);
        expectExtracts(tmp, layout.archive, {{"virgo.dff", block("VIRGO!DFF")}});
    }
}

TEST_P(ThirdParty, RebuildFailsUntilThePastTheEndEntriesAreReplacedThenReadsBackRight) {
    TempDir tmp;
    const Layout& layout = GetParam();
    test::copyThirdParty(tmp, layout.files);
    const std::string before = test::readFile(tmp.file(layout.archive));
    CliRun r = runCli(tmp, std::string("rebuild -y ") + layout.archive);
    EXPECT_EQ(r.status, 3);
    EXPECT_TRUE(contains(r.err, "Error 38: ")) << r.err;
    EXPECT_EQ(test::readFile(tmp.file(layout.archive)), before);

    const auto entries = repair(tmp, layout);
    EXPECT_EQ(runCli(tmp, std::string("list ") + layout.archive).out, layout.repairedList);
    expectExtracts(tmp, layout.archive, entries);

    r = runCli(tmp, std::string("rebuild -y ") + layout.archive);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(runCli(tmp, std::string("list ") + layout.archive).out, layout.rebuiltList);
    expectExtracts(tmp, layout.archive, entries);
    const std::vector<engine::Record> records = recordsIn(tmp.file(layout.archive));
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(nameField(records[0]), kVirgoField) << "rebuild carries the name field over whole";
}

TEST_P(ThirdParty, CheckFindsTheEntriesPastTheEndAndNothingOnceTheyAreReplaced) {
    TempDir tmp;
    const Layout& layout = GetParam();
    test::copyThirdParty(tmp, layout.files);
    // Kind and slot of every finding, sorted: the document groups them by kind.
    const auto findings = [&] {
        const test::Checked check = test::cliCheck(tmp, layout.archive);
        std::vector<std::pair<std::string, std::uint32_t>> found;
        for (const auto& f : check.document["findings"])
            for (const auto& slot : f["slots"])
                found.emplace_back(f["kind"], slot);
        std::sort(found.begin(), found.end());
        return found;
    };
    EXPECT_EQ(findings(), layout.findings);
    EXPECT_EQ(test::cliCheck(tmp, layout.archive).status, 1);
    repair(tmp, layout);
    EXPECT_EQ(findings(), (std::vector<std::pair<std::string, std::uint32_t>>{}));
    EXPECT_EQ(test::cliCheck(tmp, layout.archive).status, 0);
}

INSTANTIATE_TEST_SUITE_P(Layouts, ThirdParty, testing::ValuesIn(kLayouts),
                         [](const testing::TestParamInfo<Layout>& p) {
                             return p.param.archive[1] == '1' ? std::string("Pair")
                                                              : std::string("SingleFile");
                         });

// The same library's VER2 archive through the independent reader: where the two readers part, and
// that they agree once Korvex has mended and rebuilt it.
TEST(ThirdPartyIndependentReader, SeesTheArchiveAsKorvexDoesOnceMendedAndRebuilt) {
    KORVEX_REQUIRE_INDEPENDENT_READER();
    TempDir tmp;
    const Layout& layout = kLayouts[1];
    test::copyThirdParty(tmp, layout.files);
    const std::vector<test::ReaderView> views = test::readIndependently(tmp, {"v2.img"});
    ASSERT_EQ(views.size(), 1u);
    const auto& records = views[0].records;
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].name, "VIRGO.DFF");
    EXPECT_EQ(records[1].name, "LANDSTAL.DFF");
    EXPECT_EQ(records[2].name, kLongName);
    EXPECT_EQ(records[0].data, layout.virgo);
    EXPECT_EQ(records[1].data, layout.landstal);
    // The entry past the end: the reader hands back what the file holds of it (nothing), where
    // Korvex refuses it with end of file.
    EXPECT_EQ(records[2].streamingSize, 8u);
    EXPECT_EQ(records[2].data, "");

    repair(tmp, layout);
    test::expectReaderAgreesWithCli(tmp, "v2.img");
    ASSERT_EQ(runCli(tmp, "rebuild -y v2.img").status, 0);
    test::expectReaderAgreesWithCli(tmp, "v2.img");
}
