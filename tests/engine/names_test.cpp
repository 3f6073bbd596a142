#include "engine/name_index.h"
#include "engine/names.h"
#include "tests/support/archive_builder.h"

#include <gtest/gtest.h>
#include <random>

using namespace korvex::engine;
using korvex::test::record;

TEST(Names, ReadingAField) {
    const struct {
        std::string field;
        std::string name;
    } cases[] = {
        {std::string("player.dff\0garbage", 18), "player.dff"},
        {"abcdefghijklmnopqrstuvwx", "abcdefghijklmnopqrstuvwx"}, // 24 bytes, no zero
        {std::string("\0abc", 4), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(recordName(record(0, 0, c.field)), c.name);
    }
}

TEST(Names, StoringClearsTheWholeField) {
    Record r = record(0, 0, std::string("player.dff\0xyz", 14));
    storeName(r, "a.dff");
    EXPECT_EQ(std::string(r.name, 24), std::string("a.dff") + std::string(19, '\0'));
    storeName(r, "abcdefghijklmnopqrstuvwxyz.dff");
    EXPECT_EQ(std::string(r.name, 24), "abcdefghijklmnopqrstuvwx");
}

TEST(Names, KeysFoldOnlyAsciiLetters) {
    const struct {
        std::string name;
        std::string key;
    } cases[] = {
        {"HUD.TXD", "hud.txd"},
        {"\xD0\xA4\xD0\x90\xD0\x99\xD0\x9B.dff", "\xD0\xA4\xD0\x90\xD0\x99\xD0\x9B.dff"}, // ФАЙЛ.dff
        {"\xD4\xC0\xC9\xCB.DFF", "\xD4\xC0\xC9\xCB.dff"}, // Windows-1251 bytes stay
        {"abcdefghijklmnopqrstuvwxyz.dff", "abcdefghijklmnopqrstuvwx"},
        {"@[`{Z_A", "@[`{z_a"},
        {std::string("car\0DFF", 7), "car"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nameKey(c.name), c.key);
    }
}

// The index's packed keys must agree with the plain key rule for every byte pattern.
TEST(Names, PackedKeysAgreeWithThePlainRule) {
    std::mt19937 rng(42);
    for (int i = 0; i < 20000; ++i) {
        Record a{}, b{};
        for (std::size_t j = 0; j < kNameSize; ++j) {
            const auto r = static_cast<unsigned>(rng());
            // mostly letters near the folding edges, some zeros and high bytes
            const char pool[] = {'@', 'A', 'Z', '[', '`', 'a', 'z', '{', '\0', '\x80', '\xC1', '\xDA'};
            a.name[j] = pool[r % sizeof pool];
            b.name[j] = (r >> 8) % 3 == 0 ? static_cast<char>(a.name[j] ^ 0x20) : a.name[j];
        }
        const bool sameKey = recordKey(a) == recordKey(b);
        EXPECT_EQ(packedRecordKey(a) == packedRecordKey(b), sameKey);
        EXPECT_EQ(packedRecordKey(a) == packedNameKey(recordName(a)), true);
    }
}

TEST(NameIndex, HighestSlotWinsAndOldSlotsSurviveGrowth) {
    RecordList records;
    for (int i = 0; i < 10; ++i) records.push_back(record(0, 0, "f" + std::to_string(i) + ".dff"));
    records[3] = record(0, 0, "car.dff");
    records[7] = record(0, 0, "CAR.DFF");
    NameIndex index;
    index.rebuild(records.size());
    EXPECT_EQ(index.find(records.data(), "Car.dff"), 7u);
    EXPECT_EQ(index.find(records.data(), "f2.DFF"), 2u);
    EXPECT_EQ(index.find(records.data(), "missing"), std::nullopt);
    EXPECT_EQ(index.find(records.data(), ""), std::nullopt);
    for (int i = 10; i < 5000; ++i) {
        records.push_back(record(0, 0, "new" + std::to_string(i)));
        index.assign(records.data(), static_cast<std::uint32_t>(records.size() - 1));
    }
    EXPECT_EQ(index.find(records.data(), "CAR.dff"), 7u);
    EXPECT_EQ(index.find(records.data(), "NEW4999"), 4999u);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(index.find(records.data(), "f" + std::to_string(i) + ".dff"),
                  i == 3 || i == 7 ? std::nullopt : std::optional<std::uint32_t>(i));
}

TEST(NameIndex, ARecordWithTheEmptyNameIsNeverFound) {
    RecordList records{record(0, 0, std::string("\0x", 2)), record(0, 0, "a")};
    NameIndex index;
    index.rebuild(records.size());
    EXPECT_EQ(index.find(records.data(), ""), std::nullopt);
    EXPECT_EQ(index.find(records.data(), std::string("\0a", 2)), std::nullopt);
    EXPECT_EQ(index.find(records.data(), "A"), 1u);
}

// The names extraction writes as files.
TEST(Names, PlainFileNames) {
    for (const char* ok : {"a", "car.dff", ".hidden", "a..b", "имя.txd", "with space"})
        EXPECT_TRUE(isPlainFileName(ok)) << ok;
    for (const char* bad : {"", ".", "..", "a/b", "/", "x\n", "\x7f"})
        EXPECT_FALSE(isPlainFileName(bad)) << bad;
}
