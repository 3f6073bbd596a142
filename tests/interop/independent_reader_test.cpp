// korvex-cli's VER2 archives read by an IMG reader Korvex did not write
// (@majesticfudgie/img-reader): names, offsets, sizes and bytes must agree with what Korvex lists
// and extracts.

#include "tests/cli/cli_run.h"
#include "tests/interop/interop_support.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace korvex;
using test::CliRun;
using test::runCli;
using test::TempDir;

namespace {

std::string entryName(int i) {
    return "e" + std::to_string(100 + i).substr(1) + ".dff";
}

// 62 entries of one block (e07 of none) from block 1 on: the directory fits in front of block 1 up
// to 63 records, so the second entry added makes it grow over e00's block.
void writeFullDirectory(const TempDir& tmp) {
    test::ArchiveBuilder b;
    for (int i = 0; i < 62; ++i)
        b.add(entryName(i),
              i == 7 ? ""
                     : test::pattern(1000 + 17 * static_cast<std::size_t>(i),
                                     static_cast<unsigned>(i)),
              static_cast<std::uint32_t>(1 + i));
    b.writeSingleFile(tmp.file("a.img"));
}

} // namespace

class IndependentReaderOnKorvexArchives : public testing::TestWithParam<const char*> {};

TEST_P(IndependentReaderOnKorvexArchives,
       AgreesAfterReplaceWithGrowthAndRelocationRebuildDeleteAndRename) {
    KORVEX_REQUIRE_INDEPENDENT_READER();
    const std::string flags = GetParam();
    TempDir tmp;
    writeFullDirectory(tmp);
    test::expectReaderAgreesWithCli(tmp, "a.img");

    test::writeFile(tmp.file("E05.DFF"), test::pattern(5000, 50)); // outgrows its block
    test::writeFile(tmp.file("e10.dff"), "short");
    test::writeFile(tmp.file("e07.dff"), test::pattern(2048, 70)); // was empty
    test::writeFile(tmp.file("n62.col"), test::pattern(3000, 62));
    test::writeFile(tmp.file("n63.col"), "");
    test::writeFile(tmp.file("n64.col"), test::pattern(10, 64));
    const std::vector<test::Listed> before = test::cliList(tmp, "a.img");
    const CliRun r = runCli(tmp, "replace -y " + flags +
                                     "a.img E05.DFF e10.dff e07.dff n62.col n63.col n64.col");
    ASSERT_EQ(r.status, 0) << r.err;

    const std::vector<test::Listed> after = test::cliList(tmp, "a.img");
    ASSERT_EQ(after.size(), 65u);
    EXPECT_NE(after[0].offset, before[0].offset) << "the directory's growth moved e00";
    EXPECT_GE(after[0].offset, 2u);
    EXPECT_NE(after[5].offset, before[5].offset) << "e05 was relocated";
    EXPECT_EQ(after[5].size, 3u);
    test::expectReaderAgreesWithCli(tmp, "a.img");

    ASSERT_EQ(runCli(tmp, "rebuild -y a.img").status, 0);
    test::expectReaderAgreesWithCli(tmp, "a.img");

    // Delete closes the records up and lowers the count; rename rewrites one record.
    CliRun edit = runCli(tmp, "delete -y a.img e00.dff E05.DFF n63.col");
    ASSERT_EQ(edit.status, 0) << edit.err;
    edit = runCli(tmp, "rename a.img e10.dff Renamed.txd");
    ASSERT_EQ(edit.status, 0) << edit.err;
    const std::vector<test::Listed> edited = test::cliList(tmp, "a.img");
    ASSERT_EQ(edited.size(), 62u);
    EXPECT_EQ(edited[0].name, "e01.dff");
    EXPECT_EQ(edited[8].name, "Renamed.txd");
    test::expectReaderAgreesWithCli(tmp, "a.img");
}

INSTANTIATE_TEST_SUITE_P(
    WriteOptions, IndependentReaderOnKorvexArchives,
    testing::Values("", "--no-gaps --no-shrink --no-zero-pad --no-zero-fill --keep-names "),
    [](const testing::TestParamInfo<const char*>& p) {
        return std::string(*p.param ? "AllOff" : "AllOn");
    });

// The size field is one 32-bit number to Korvex, as the format's writers store it; the games and
// the independent reader take it as two 16-bit halves, streaming size below and stored size above.
// Here the halves are 1 and 1: 65,537 blocks to Korvex, one block to the games.
void writeSplitSize(const TempDir& tmp) {
    test::ArchiveBuilder()
        .add("plain.dff", test::pattern(100, 1), 1)
        .addRecord(2, 0x00010001, "split.dff")
        .raw(2 * 2048, test::pattern(2048, 2))
        .writeSingleFile(tmp.file("a.img"));
}

TEST(SizeField, KorvexListsItAsStoredAndCheckSaysWhatTheGamesRead) {
    TempDir tmp;
    writeSplitSize(tmp);
    EXPECT_EQ(runCli(tmp, "list a.img").out, "0\t1\t1\tplain.dff\n1\t2\t65537\tsplit.dff\n");
    // 65,537 blocks run far past the end of the file.
    std::filesystem::create_directory(tmp.file("out"));
    const CliRun r = runCli(tmp, "extract a.img --to out split.dff");
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("Error 38: "), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(tmp.file("out/split.dff")));

    const test::Checked check = test::cliCheck(tmp, "a.img");
    EXPECT_EQ(check.status, 1);
    const auto halves = check.findings("sizeHalves");
    ASSERT_EQ(halves.size(), 1u) << check.document.dump(2);
    EXPECT_EQ(halves[0]["slots"], nlohmann::json::array({1}));
    EXPECT_EQ(halves[0]["gamesReadBlocks"], 1);
    EXPECT_EQ(halves[0]["upperHalf"], 1);
    const auto large = check.findings("tooLargeToStream");
    ASSERT_EQ(large.size(), 1u) << check.document.dump(2);
    EXPECT_EQ(large[0]["blocks"], 65537);
}

TEST(IndependentReader, ReadsTheSizeFieldAsTwoHalvesAsCheckSaysTheGamesDo) {
    KORVEX_REQUIRE_INDEPENDENT_READER();
    TempDir tmp;
    writeSplitSize(tmp);
    const std::vector<test::ReaderView> views = test::readIndependently(tmp, {"a.img"});
    ASSERT_EQ(views.size(), 1u);
    ASSERT_EQ(views[0].records.size(), 2u);
    const test::ReaderRecord& split = views[0].records[1];
    const auto halves = test::cliCheck(tmp, "a.img").findings("sizeHalves");
    ASSERT_EQ(halves.size(), 1u);
    EXPECT_EQ(split.streamingSize, halves[0]["gamesReadBlocks"]);
    EXPECT_EQ(split.storedSize, halves[0]["upperHalf"]);
    EXPECT_EQ(split.data, test::pattern(2048, 2)) << "the games stream one block of it";
}
