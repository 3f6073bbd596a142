/*
 * Checks how a record's fixed 24-byte name field is read, written, folded to a key and looked up.
 * The name tests compare single records with hand-written results, or random records with a
 * plainer rule that serves as the reference. The index tests fill a RecordList and hand its data
 * pointer to every lookup, because the index is rebuilt from a count alone and has to read the
 * names from the records it is given. One rule runs through them: a name ends at its first zero
 * byte or after 24 bytes, and the bytes beyond never count.
 */
#include "engine/name_index.h"
#include "engine/names.h"
#include "platform/path.h"
#include "tests/support/archive_builder.h"

#include <gtest/gtest.h>
#include <optional>
#include <random>

using namespace korvex::engine;
using korvex::test::record;

// The explicit lengths matter: 10 letters, a zero byte and 7 more make 18, and without the 18 the
// string would stop at its zero and leave nothing behind the name to ignore.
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
    // The 5 bytes of the new name and 19 zeros make up the 24, so neither the old name nor its
    // tail "xyz" survives.
    EXPECT_EQ(std::string(r.name, 24), std::string("a.dff") + std::string(19, '\0'));
    // These 30 characters are cut to 24, which fills the field and leaves no room for a closing
    // zero byte.
    storeName(r, "abcdefghijklmnopqrstuvwxyz.dff");
    EXPECT_EQ(std::string(r.name, 24), "abcdefghijklmnopqrstuvwx");
}

TEST(Names, KeysFoldOnlyAsciiLetters) {
    // '@', '[', '`' and '{' sit right beside the letter ranges and differ in pairs by 0x20, just
    // as 'A' and 'a' do, so folding by setting that bit alone would wrongly merge them.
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
    // The fixed seed gives the same records on each run, so a failure can be repeated.
    std::mt19937 rng(42);
    for (int i = 0; i < 20000; ++i) {
        Record a{}, b{};
        for (std::size_t j = 0; j < kNameSize; ++j) {
            const auto r = static_cast<unsigned>(rng());
            // mostly letters near the folding edges, some zeros and high bytes
            const char pool[] = {'@', 'A', 'Z', '[', '`', 'a', 'z', '{', '\0', '\x80', '\xC1', '\xDA'};
            a.name[j] = pool[r % sizeof pool];
            // Flipping 0x20 turns 'A' into 'a' and keeps the key, but turns '@' into '`' and
            // changes it. It also turns a zero byte into a space, which can lengthen the name,
            // while changes behind the first zero must leave the key alone. Pairs with equal keys
            // and pairs with different ones both arise this way.
            b.name[j] = (r >> 8) % 3 == 0 ? static_cast<char>(a.name[j] ^ 0x20) : a.name[j];
        }
        const bool sameKey = recordKey(a) == recordKey(b);
        EXPECT_EQ(packedRecordKey(a) == packedRecordKey(b), sameKey);
        // The left side packs the whole field, with whatever follows its first zero, the right
        // side only the name cut from it.
        EXPECT_EQ(packedRecordKey(a) == packedNameKey(recordName(a)), true);
    }
}

TEST(NameIndex, HighestSlotWinsAndOldSlotsSurviveGrowth) {
    RecordList records;
    for (int i = 0; i < 10; ++i) records.push_back(record(0, 0, "f" + std::to_string(i) + ".dff"));
    // The two spellings share one key, so slot 7 has to win over slot 3, and the names f3.dff and
    // f7.dff are gone from the list.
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
        // The record is appended first and its slot assigned afterwards. A push_back may move the
        // list, so the data pointer is taken again for each call.
        index.assign(records.data(), static_cast<std::uint32_t>(records.size() - 1));
    }
    EXPECT_EQ(index.find(records.data(), "CAR.dff"), 7u);
    EXPECT_EQ(index.find(records.data(), "NEW4999"), 4999u);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(index.find(records.data(), "f" + std::to_string(i) + ".dff"),
                  i == 3 || i == 7 ? std::nullopt : std::optional<std::uint32_t>(i));
}

// The first lookups walk the records, the later ones use the table: both answer alike, the
// highest slot of a key winning, and a lookup or two fills no table.
TEST(NameIndex, WalksAndTheTableFindTheSameSlots) {
    RecordList records;
    for (int i = 0; i < 100; ++i) records.push_back(record(0, 0, "f" + std::to_string(i) + ".dff"));
    records[20] = record(0, 0, "car.dff");
    records[70] = record(0, 0, "CAR.DFF");
    // The name is empty here, yet "car.dff" stands behind the zero byte in a slot above 70. A
    // search that looked past the zero would answer 90.
    records[90] = record(0, 0, std::string("\0car.dff", 8));
    // "f20.dff" is missing because slot 20 was overwritten above, and "f5.dff\0junk" is cut at its
    // zero byte and so finds slot 5.
    const struct {
        std::string name;
        std::optional<std::uint32_t> slot;
    } cases[] = {
        {"Car.dff", 70u},
        {"f0.dff", 0u},
        {"F99.DFF", 99u},
        {"f20.dff", std::nullopt},
        {"missing", std::nullopt},
        {"", std::nullopt},
        {std::string("f5.dff\0junk", 11), 5u},
        {"f1.dffxxxxxxxxxxxxxxxxxxxxxxxx", std::nullopt}, // longer than 24: its first 24 bytes
    };
    NameIndex index;
    index.rebuild(records.size());
    // The same questions are asked in each round, so the answers given before the table is filled
    // are held against those given after it.
    for (const int round : {1, 2, 3}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << "round " << round << ", " << c.name);
            EXPECT_EQ(index.find(records.data(), c.name), c.slot);
        }
        if (round == 1) {
            EXPECT_TRUE(index.tableFilled()); // eight lookups fill it
        }
    }
    // A rebuild drops the filled table and starts the count of lookups again, so the two that
    // follow leave it unfilled.
    index.rebuild(records.size());
    EXPECT_EQ(index.find(records.data(), "car.dff"), 70u);
    EXPECT_EQ(index.find(records.data(), "new.dff"), std::nullopt);
    EXPECT_FALSE(index.tableFilled());
}

// Delete's one walk: every slot of each named key, and which names some record bears.
TEST(NameIndex, SlotsBearingKeys) {
    RecordList records{record(0, 0, "a.dff"), record(0, 0, "B.DFF"), record(0, 0, std::string("\0a.dff", 6)),
                       record(0, 0, "b.dff"), record(0, 0, "abcdefghijklmnopqrstuvwx"), record(0, 0, "c.dff")};
    // The slots come out ascending and without repeats, while borne has one flag for each name in
    // the order given. "B.dff" and "b.dff" thus yield slots 1 and 3 once but two flags.
    const struct {
        const char* what;
        std::vector<std::string> names;
        std::vector<std::uint32_t> slots;
        std::vector<bool> borne;
    } cases[] = {
        {"one name", {"c.dff"}, {5}, {true}},
        {"every slot of a key, in slot order", {"b.DFF"}, {1, 3}, {true}},
        {"two spellings of one key", {"B.dff", "b.dff", "A.DFF"}, {0, 1, 3}, {true, true, true}},
        {"names no record bears", {"x.dff", "", std::string("\0a.dff", 6)}, {}, {false, false, false}},
        {"the first 24 bytes of a longer name", {"ABCDEFGHIJKLMNOPQRSTUVWXyz.dff"}, {4}, {true}},
        {"bytes after a zero byte", {std::string("a.dff\0x", 7), "zz"}, {0}, {true, false}},
        {"no names", {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string_view> names(c.names.begin(), c.names.end());
        std::vector<bool> borne;
        EXPECT_EQ(slotsBearingKeys(records.data(), records.size(), names, borne), c.slots);
        EXPECT_EQ(borne, c.borne);
    }
}

TEST(NameIndex, ARecordWithTheEmptyNameIsNeverFound) {
    // Slot 0 has an empty name, and a lookup of an empty name must still not answer 0.
    RecordList records{record(0, 0, std::string("\0x", 2)), record(0, 0, "a")};
    NameIndex index;
    index.rebuild(records.size());
    EXPECT_EQ(index.find(records.data(), ""), std::nullopt);
    EXPECT_EQ(index.find(records.data(), std::string("\0a", 2)), std::nullopt);
    EXPECT_EQ(index.find(records.data(), "A"), 1u);
}

// check's test of a name's words agrees with the plain-name rule wherever the system refuses no
// other name, for names built from the bytes at the edges of what is refused.
TEST(Names, PlainEntryNameByBytesAgreesWithTheRule) {
    if (korvex::platform::kWindowsFileNames) GTEST_SKIP() << "Windows refuses more names";
    std::mt19937 rng(7);
    const char pool[] = {'a', '.', '/', '\\', '\x1f', ' ', '\x7f', '\x80', '\0', '.', 'Z', '\xff', '0', '_'};
    for (int i = 0; i < 50000; ++i) {
        Record r{};
        // The length runs from 0 to 24 inclusive, so empty names and full fields both occur.
        const auto length = static_cast<std::size_t>(rng() % (kNameSize + 1));
        for (std::size_t j = 0; j < kNameSize; ++j)
            r.name[j] = j < length ? pool[rng() % sizeof pool] : static_cast<char>(rng() % 3 == 0 ? 'q' : 0);
        // Random bytes seldom give exactly these two names, so every seventh record gets one:
        // multiples of 14 get ".", the other multiples of 7 get "..".
        if (i % 7 == 0) storeName(r, i % 14 == 0 ? "." : "..");
        EXPECT_EQ(plainEntryNameByBytes(r), isPlainEntryName(recordNameView(r)))
            << testing::PrintToString(std::string(r.name, kNameSize));
    }
}

// The names extraction writes as files.
TEST(Names, PlainFileNames) {
    // Dots are refused only when they are the whole name, so "a..b" and ".hidden" pass, as do
    // bytes above 0x7f.
    for (const char* ok : {"a", "car.dff", ".hidden", "a..b", "имя.txd", "with space"})
        EXPECT_TRUE(isPlainFileName(ok)) << ok;
    for (const char* bad : {"", ".", "..", "a/b", "/", "x\n", "\x7f"})
        EXPECT_FALSE(isPlainFileName(bad)) << bad;
}
