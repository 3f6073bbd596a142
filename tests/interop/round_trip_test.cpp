// Round trips at random: random archives of both layouts (names of 1 to 24 bytes, empty entries,
// duplicate names, gaps, data out of directory order) through random sequences of korvex-cli
// replace, rebuild, delete and rename. After every step Korvex's own reopen, and for VER2 the
// independent reader, must agree with a plain model of the archive kept here. Each seed is one
// test, so a failure names the seed that repeats it (--gtest_filter='*RoundTrip*/SeedN').

#include "engine/archive.h"
#include "tests/cli/cli_run.h"
#include "tests/interop/interop_support.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <gtest/gtest.h>
#include <numeric>
#include <optional>
#include <random>

using namespace korvex;
using test::CliRun;
using test::runCli;
using test::TempDir;

namespace {

namespace fs = std::filesystem;
// Offsets and sizes in the directory count blocks of this many bytes.
constexpr std::size_t kBlock = 2048;

// Plain modulo over mt19937, which is the same sequence everywhere (the standard distributions are
// not).
class Random {
public:
    explicit Random(unsigned seed) : rng_(seed) {}
    // n must not be 0. The calls to this decide names, sizes, steps and data alike, so adding,
    // dropping or reordering one changes everything a seed does from there on.
    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(rng_() % n); }
    bool oneIn(std::uint32_t n) { return below(n) == 0; }
    std::string bytes(std::size_t n) {
        std::string s(n, '\0');
        for (char& c : s)
            c = static_cast<char>(below(256));
        return s;
    }

private:
    std::mt19937 rng_;
};

// Two names are the same to a lookup when their first 24 bytes match without regard to ASCII case:
// "Car.DFF" and "car.dff" share a key, and so do two 30-byte names that differ only after byte 24.
std::string key(const std::string& name) {
    std::string k = name.substr(0, engine::kNameSize);
    for (char& c : k)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return k;
}

// "a.dff" becomes 5 bytes and 19 zeros; a name of 24 bytes or more fills the field and leaves no
// terminating zero.
std::string nameField(const std::string& name) {
    std::string field = name.substr(0, engine::kNameSize);
    field.resize(engine::kNameSize, '\0');
    return field;
}

// Rounds up: 0 bytes need 0 blocks, 2048 need 1 and 2049 need 2.
std::size_t blocksFor(std::size_t bytes) {
    return (bytes + kBlock - 1) / kBlock;
}

struct Entry {
    std::string field;  // the 24 bytes of the name field
    std::uint32_t size; // blocks
    std::string bytes;  // size x 2048 bytes, of which the first `known` are foretold
    // Comparisons stop here, since bytes past it depend on what was in the file before. It never
    // exceeds bytes.size().
    std::size_t known;
    // Without a zero byte find gives npos, and substr then returns all 24 bytes.
    std::string name() const { return field.substr(0, field.find('\0')); }
};

// The index in entries is the directory slot. Offsets are not modelled, because where data land is
// left to the engine; expectKorvexAgrees checks only that the places are legal.
struct Model {
    bool singleFile;
    std::vector<Entry> entries;
    // Lookups find the last record of a key.
    std::optional<std::size_t> find(const std::string& name) const {
        for (std::size_t slot = entries.size(); slot-- > 0;)
            if (key(entries[slot].name()) == key(name)) return slot;
        return std::nullopt;
    }
    // The loop has no end test, so the name must be in the model; expectReaderAgrees passes names
    // taken from it.
    std::size_t first(const std::string& name) const {
        for (std::size_t slot = 0;; ++slot)
            if (key(entries[slot].name()) == key(name)) return slot;
    }
};

// The length must be at least 1. A name starts with a letter or digit, so it cannot look like an
// option or be "." or "..", and no character in it needs escaping inside single quotes.
std::string randomName(Random& r, std::size_t length) {
    static const std::string first =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static const std::string rest = first + "._-";
    std::string name(1, first[r.below(static_cast<std::uint32_t>(first.size()))]);
    while (name.size() < length)
        name += rest[r.below(static_cast<std::uint32_t>(rest.size()))];
    return name;
}

// Flipping bit 0x20 switches the case of an ASCII letter ('a' 0x61, 'A' 0x41), so the key stays
// the same while the spelling changes.
std::string recased(Random& r, std::string name) {
    for (char& c : name)
        if (std::isalpha(static_cast<unsigned char>(c)) && r.oneIn(2))
            c = static_cast<char>(c ^ 0x20);
    return name;
}

// A random archive written by the test's builder, and its model.
Model writeRandomArchive(Random& r, bool singleFile, const std::string& imgPath) {
    Model m{singleFile, {}};
    // Either 58 to 66 entries or 0 to 12. The directory takes 8 + 32 bytes per record: 63 records
    // need 2024 bytes and fit one block, 64 need 2056 and take two.
    const std::uint32_t count =
        r.oneIn(3) ? 58 + r.below(9) : r.below(13); // around 63 the directory grows
    std::vector<std::uint32_t> order(count);
    std::iota(order.begin(), order.end(), 0u);
    // A Fisher-Yates shuffle written out, since std::shuffle may draw differently from one
    // standard library to the next. Blocks are handed out in this order, so data order and slot
    // order differ.
    for (std::uint32_t i = count; i > 1; --i)
        std::swap(order[i - 1], order[r.below(i)]);

    std::vector<std::uint32_t> offsets(count);
    std::uint32_t cursor =
        static_cast<std::uint32_t>(singleFile ? blocksFor(8 + 32 * count) : 0) + r.below(2);
    m.entries.resize(count);
    for (std::uint32_t slot : order) {
        Entry& e = m.entries[slot];
        e.size = r.oneIn(6) ? 0 : 1 + r.below(3);
        // An empty entry gets an offset too but does not move the cursor, so the next entry laid
        // out may have the same offset.
        offsets[slot] = cursor;
        cursor += e.size + (r.oneIn(3) ? 1 + r.below(3) : 0);
    }
    test::ArchiveBuilder builder;
    for (std::uint32_t slot = 0; slot < count; ++slot) {
        Entry& e = m.entries[slot];
        // The slot > 0 test must come first: below(0) would divide by zero. A name taken from an
        // earlier slot makes a duplicate, often in other letter case.
        const std::string name = slot > 0 && r.oneIn(5)
                                     ? recased(r, m.entries[r.below(slot)].name())
                                     : randomName(r, 1 + r.below(24));
        e.field = nameField(name);
        // The length always needs exactly e.size blocks: for size 3 it lies between 4097 and 6144
        // bytes.
        const std::string data =
            e.size == 0 ? "" : r.bytes((e.size - 1) * kBlock + 1 + r.below(kBlock));
        builder.add(name, data, offsets[slot]);
        e.bytes = data;
        e.bytes.resize(e.size * kBlock, '\0');
        e.known = e.bytes.size();
    }
    if (singleFile)
        builder.writeSingleFile(imgPath);
    else
        builder.writePair(imgPath, engine::directoryPathFor(imgPath));
    return m;
}

// True is the default of the command, so a flag is printed only for an option that is off. The
// model ignores gaps and zeroFill: they must not change what an entry holds.
struct Options {
    bool gaps = true, shrink = true, zeroPad = true, zeroFill = true, rewriteNames = true;
    std::string flags() const {
        return std::string(gaps ? "" : " --no-gaps") + (shrink ? "" : " --no-shrink") +
               (zeroPad ? "" : " --no-zero-pad") + (zeroFill ? "" : " --no-zero-fill") +
               (rewriteNames ? "" : " --keep-names");
    }
};

// What one file written by replace does to the model: where the data go is the engine's business,
// what the entry then holds is not.
void replaceInModel(Model& m, const std::string& name, const std::string& data, const Options& o) {
    const std::size_t need = blocksFor(data.size());
    const std::optional<std::size_t> slot = m.find(name);
    if (!slot) {
        // A name no record has is appended as the last slot. Its tail after the data is foretold
        // only with zero padding.
        Entry e{nameField(name), static_cast<std::uint32_t>(need), data, data.size()};
        e.bytes.resize(need * kBlock, '\0');
        if (o.zeroPad) e.known = e.bytes.size();
        m.entries.push_back(e);
        return;
    }
    Entry& e = m.entries[*slot];
    // The key is the same either way; what changes is the stored letter case.
    if (o.rewriteNames) e.field = nameField(name);
    // The limit is the room in the entry's blocks, not the length of the data last written: a
    // 100-byte entry of one block takes up to 2048 bytes in place.
    if (data.size() <= e.bytes.size()) { // in place
        const std::size_t size = o.shrink ? need : e.size;
        // Builds the old room in full, new data first, then cuts it to the new size. With 3 old
        // blocks and 3000 bytes of data, shrinking leaves 4096 bytes; without zero padding, bytes
        // 3000 to 4095 are the old ones.
        std::string bytes = data + (o.zeroPad ? std::string(e.bytes.size() - data.size(), '\0')
                                              : e.bytes.substr(data.size()));
        bytes.resize(size * kBlock);
        // An old tail left in place is known as far as it was before. If 5000 bytes were known and
        // 3000 are written, max gives 5000 and min cuts that to the 4096 kept.
        e.known = o.zeroPad ? bytes.size() : std::min(bytes.size(), std::max(data.size(), e.known));
        e.bytes = bytes;
        e.size = static_cast<std::uint32_t>(size);
    } else { // relocated
        e.size = static_cast<std::uint32_t>(need);
        e.bytes = data;
        e.bytes.resize(need * kBlock, '\0');
        // Relocated data leave the old tail behind, so without padding nothing after the new data
        // can be foretold.
        e.known = o.zeroPad ? e.bytes.size() : data.size();
    }
}

// What Korvex reads back, slot by slot, for the comparison with the independent reader.
struct Read {
    std::uint32_t offset;
    std::string bytes;
};

// Opens the archive afresh through the engine, so what is compared is the file on disk. Returns no
// reads when the record counts differ, as slots would no longer match; the caller stops on any
// failure before using them.
std::vector<Read> expectKorvexAgrees(const Model& m, const std::string& imgPath) {
    engine::Archive archive;
    EXPECT_TRUE(archive.open(imgPath, false));
    EXPECT_EQ(archive.layout().kind() == engine::LayoutKind::SingleFile, m.singleFile);
    const auto& records = archive.records();
    EXPECT_EQ(records.size(), m.entries.size());
    std::vector<Read> reads;
    if (records.size() != m.entries.size()) return reads;

    engine::ByteBuffer buffer;
    for (std::size_t slot = 0; slot < records.size(); ++slot) {
        const Entry& e = m.entries[slot];
        SCOPED_TRACE("slot " + std::to_string(slot) + " " + e.name());
        // Compares all 24 bytes, so the zeros after a short name count as well.
        EXPECT_EQ(std::string(records[slot].name, engine::kNameSize), e.field);
        EXPECT_EQ(records[slot].size, e.size);
        EXPECT_TRUE(archive.readEntry(records[slot], buffer));
        const std::string bytes(buffer.begin(), buffer.end());
        EXPECT_EQ(bytes.size(), e.bytes.size());
        EXPECT_TRUE(bytes.compare(0, e.known, e.bytes, 0, e.known) == 0)
            << "the entry's data differ";
        // With duplicate names this holds only if both sides pick the last record of the key.
        EXPECT_EQ(archive.find(e.name()), m.find(e.name()));
        reads.push_back({records[slot].offset, bytes});
    }

    // No two entries share a block, and none lies in the single-file header and records.
    std::vector<engine::Record> used;
    // Empty entries occupy no block and may share an offset with another entry, so they stay out
    // of the overlap test.
    for (const auto& record : records)
        if (record.size > 0) used.push_back(record);
    // Once sorted by offset, comparing neighbours is enough to rule out every overlap, and the
    // front entry is the one nearest the directory. The sums are 64-bit so that offset plus size
    // cannot wrap.
    std::sort(used.begin(), used.end(),
              [](const auto& a, const auto& b) { return a.offset < b.offset; });
    for (std::size_t i = 1; i < used.size(); ++i)
        EXPECT_LE(std::uint64_t(used[i - 1].offset) + used[i - 1].size, used[i].offset)
            << std::string(used[i - 1].name, 24) << " overlaps " << std::string(used[i].name, 24);
    if (m.singleFile && !used.empty()) {
        EXPECT_GE(std::uint64_t(used.front().offset) * kBlock, 8 + 32 * records.size());
    }
    return reads;
}

// Offsets come from Korvex's own reading, since the model has none. The korvex vector must have
// one element per model entry.
void expectReaderAgrees(const Model& m, const std::vector<Read>& korvex,
                        const test::ReaderView& view) {
    EXPECT_EQ(view.error, "");
    ASSERT_EQ(view.records.size(), m.entries.size());
    for (std::size_t slot = 0; slot < m.entries.size(); ++slot) {
        const Entry& e = m.entries[slot];
        const test::ReaderRecord& r = view.records[slot];
        SCOPED_TRACE("slot " + std::to_string(slot) + " " + e.name());
        EXPECT_EQ(r.name, e.name());
        EXPECT_EQ(r.offset, korvex[slot].offset);
        EXPECT_EQ(r.streamingSize, e.size);
        EXPECT_EQ(r.storedSize, 0u);
        // Asked for a name, this reader answers with its first record, where Korvex finds the last.
        const std::size_t first = m.first(e.name());
        ASSERT_TRUE(r.data.has_value());
        EXPECT_EQ(*r.data, korvex[first].bytes);
        const Entry& f = m.entries[first];
        EXPECT_TRUE(r.data->compare(0, f.known, f.bytes, 0, f.known) == 0)
            << "the entry's data differ";
    }
}

class RoundTrip : public testing::TestWithParam<unsigned> {};

} // namespace

TEST_P(RoundTrip, KorvexAndTheIndependentReaderAgreeWithTheModelAfterEveryStep) {
    const unsigned seed = GetParam();
    Random r(seed);
    TempDir tmp;
    // Even seeds build a single-file archive, odd seeds a directory and image pair.
    Model m = writeRandomArchive(r, seed % 2 == 0, tmp.file("a.img"));
    fs::create_directory(tmp.file("steps"));

    // For single-file archives the three vectors grow together, one element per step, so one index
    // picks the model, Korvex's reads and the file copy of the same moment.
    std::vector<Model> models;
    std::vector<std::vector<Read>> reads;
    std::vector<std::string> copies;
    const std::uint32_t steps = 4 + r.below(5);
    for (std::uint32_t step = 0; step <= steps; ++step) {
        std::string what = "as built";
        // Out of 20: 3 rebuild, 4 delete, 3 rename and 10 replace. With no entries left, delete
        // and rename fall through to replace, which can fill the archive again.
        const std::uint32_t kind = r.below(20);
        const auto anyName = [&] {
            return recased(r,
                           m.entries[r.below(static_cast<std::uint32_t>(m.entries.size()))].name());
        };
        if (step == 0) {
        } else if (kind < 3) {
            what = "rebuild";
            // The model stays as it is: a rebuild may move data, but names, order, sizes and known
            // bytes must survive it.
            const CliRun run = runCli(tmp, "rebuild -y a.img");
            ASSERT_EQ(run.status, 0) << run.err;
        } else if (kind < 7 && !m.entries.empty()) {
            // Every entry of a name goes, the others keep their order.
            what = "delete";
            std::vector<std::string> keys;
            std::string args;
            for (std::uint32_t k = 0, names = 1 + r.below(3); k < names; ++k) {
                const std::string name = anyName();
                // Two draws may hit the same key; the second is skipped, so the command gets each
                // key once and may get fewer names than drawn.
                if (std::find(keys.begin(), keys.end(), key(name)) != keys.end()) continue;
                keys.push_back(key(name));
                args += " '" + name + "'";
                what += " " + name;
            }
            std::erase_if(m.entries, [&](const Entry& e) {
                return std::find(keys.begin(), keys.end(), key(e.name())) != keys.end();
            });
            const CliRun run = runCli(tmp, "delete -y a.img" + args);
            ASSERT_EQ(run.status, 0) << what << "\n" << run.err;
        } else if (kind < 10 && !m.entries.empty()) {
            // The entry a lookup finds takes a name no entry has.
            const std::string from = anyName();
            std::string to;
            do {
                to = randomName(r, 1 + r.below(24));
            } while (m.find(to));
            what = "rename " + from + " " + to;
            // With duplicates only the last record is renamed, and the others keep the old name.
            m.entries[*m.find(from)].field = nameField(to);
            const CliRun run = runCli(tmp, "rename a.img '" + from + "' '" + to + "'");
            ASSERT_EQ(run.status, 0) << what << "\n" << run.err;
        } else {
            Options o;
            o.gaps = !r.oneIn(3);
            o.shrink = !r.oneIn(3);
            o.zeroPad = !r.oneIn(3);
            o.zeroFill = !r.oneIn(3);
            o.rewriteNames = !r.oneIn(3);
            what = "replace" + o.flags();
            std::string args;
            // A batch in which two files share a key is refused whole: the model takes the files
            // only once the batch is known to be accepted.
            Model accepted = m;
            std::vector<std::string> batchKeys;
            bool sameKey = false;
            for (std::uint32_t k = 0, files = 1 + r.below(4); k < files; ++k) {
                const bool existing = !m.entries.empty() && r.below(5) < 3;
                const std::string name =
                    existing
                        ? recased(r,
                                  m.entries[r.below(static_cast<std::uint32_t>(m.entries.size()))]
                                      .name())
                        : randomName(r, r.oneIn(8) ? 25 + r.below(6) : 1 + r.below(24));
                // Looking in m rather than accepted is enough: the size could differ only if an
                // earlier file of the batch had this key, and then the whole batch is refused.
                const std::optional<std::size_t> slot = m.find(name);
                const std::size_t old = slot ? m.entries[*slot].bytes.size() : 0;
                // Up to four blocks, kept in two cases of five; the others aim at the edges. As
                // old is a whole number of blocks, old + 1 needs one block more and forces a
                // relocation. For a new name old is 0.
                std::size_t length = r.below(4 * kBlock + 1);
                switch (r.below(5)) {
                case 0:
                    length = 0;
                    break;
                case 1:
                    length = old;
                    break; // fits exactly
                case 2:
                    length = old + 1;
                    break; // one byte too many
                default:
                    break;
                }
                // A folder per file lets one batch hold the same name twice, or in two spellings,
                // without one input overwriting the other.
                const std::string folder = "in/" + std::to_string(step) + "-" + std::to_string(k);
                fs::create_directories(tmp.file(folder));
                const std::string data = r.bytes(length);
                test::writeFile(tmp.file(folder + "/" + name), data);
                args += " '" + folder + "/" + name + "'";
                what += " " + name + ":" + std::to_string(length);
                sameKey = sameKey ||
                          std::find(batchKeys.begin(), batchKeys.end(), key(name)) != batchKeys.end();
                batchKeys.push_back(key(name));
                replaceInModel(accepted, name, data, o);
            }
            const CliRun run = runCli(tmp, "replace -y" + o.flags() + " a.img" + args);
            if (sameKey) {
                // m is left alone here, so the comparison below also proves that the refused batch
                // changed no entry.
                ASSERT_EQ(run.status, 3) << what << "\n" << run.err;
            } else {
                ASSERT_EQ(run.status, 0) << what << "\n" << run.err;
                m = std::move(accepted);
            }
        }
        SCOPED_TRACE("seed " + std::to_string(seed) + ", step " + std::to_string(step) + ": " +
                     what);
        reads.push_back(expectKorvexAgrees(m, tmp.file("a.img")));
        // After a mismatch the model no longer describes the file, and later steps would only
        // report follow-on failures.
        if (HasFailure()) return;
        if (m.singleFile) {
            copies.push_back("steps/" + std::to_string(step) + ".img");
            // Later steps rewrite a.img, so each state is copied now and all copies are read in a
            // single run of node after the loop.
            fs::copy_file(tmp.file("a.img"), tmp.file(copies.back()));
            models.push_back(m);
        }
    }
    if (!m.singleFile) return;

    // Checked only here, so the comparison with Korvex's own reading runs even where node is not
    // installed.
    const std::string missing = test::independentReaderMissing();
    if (!missing.empty()) {
        if (test::inCi()) FAIL() << missing << "; CI must run it";
        GTEST_SKIP() << "Korvex agreed with the model; the independent reader's side was not run: "
                     << missing;
    }
    const std::vector<test::ReaderView> views = test::readIndependently(tmp, copies);
    ASSERT_EQ(views.size(), copies.size());
    for (std::size_t step = 0; step < views.size(); ++step) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", independent reader after step " +
                     std::to_string(step));
        expectReaderAgrees(models[step], reads[step], views[step]);
    }
}

// The end of Range is excluded: seeds 1 to 16, eight for each layout.
INSTANTIATE_TEST_SUITE_P(Seeds, RoundTrip, testing::Range(1u, 17u),
                         [](const testing::TestParamInfo<unsigned>& p) {
                             return "Seed" + std::to_string(p.param);
                         });
