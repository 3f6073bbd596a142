// Delete and rename on any bytes: one of them on the archive, then reopen it from disk and
// compare. Neither ever makes the data file (or a pair's .dir) longer. A delete that succeeded
// leaves exactly the other records, in their order, each entry that could be read reading the
// same bytes, and in the single-file layout zeros where the records past the new count were; a
// rename that succeeded changes the one record's name and nothing else; one that failed changes
// nothing.

#include "engine/names.h"
#include "fuzz/fuzz_input.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace korvex;

namespace {

std::string recordBytes(const engine::Record& record) {
    return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

std::string bytesAt(const std::string& path, std::uint64_t from, std::size_t n) {
    std::string bytes(n, '\0');
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) std::abort();
    if (std::fseek(f, static_cast<long>(from), SEEK_SET) != 0) std::abort();
    bytes.resize(std::fread(bytes.data(), 1, n, f));
    std::fclose(f);
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::Workspace workspace;
    const fuzz::Input in = fuzz::decode(data, size, fuzz::Target::Manage);
    workspace.place(in);
    const std::string img = workspace.dataPath();
    const std::string dir = workspace.file("a.dir");
    const std::uint64_t imgBefore = fuzz::lengthOf(img);
    const std::uint64_t dirBefore = fuzz::lengthOf(dir);

    const bool renaming = (in.operation & 1) != 0;
    std::vector<fuzz::Entry> before;
    engine::RecordList records;
    bool single = false;
    std::vector<std::uint32_t> slots; // deleted
    std::uint32_t renamed = 0;
    std::string newName;
    bool done = false;
    {
        engine::Archive archive;
        if (!archive.open(img, true)) return 0;
        archive.setOptions(in.options);
        before = fuzz::snapshot(archive);
        records = archive.records();
        single = archive.layout().kind() == engine::LayoutKind::SingleFile;
        if (renaming) {
            if (records.empty()) return 0;
            renamed = in.nameChoice % records.size();
            const std::string own = fuzz::nameOf(records[renamed]);
            std::string upper = own;
            std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) {
                return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
            });
            const std::string names[] = {
                "renamed.dff",
                fuzz::nameOf(records[(renamed + 1u) % records.size()]), // another's, or its own
                upper,
                "abcdefghijklmnopqrstuvwxy.dff", // over 24 bytes
                "a/b.dff",
                "",
            };
            newName = names[(in.operation >> 1) % std::size(names)];
            done = archive.renameEntry(renamed, newName);
        } else {
            for (std::uint32_t s = 0; s < 16 && s < records.size(); ++s)
                if ((in.slotMask >> s & 1) != 0) slots.push_back(s);
            done = archive.deleteEntries(slots);
        }
        archive.close();
    }

    // Nothing is written past what the files held.
    if (fuzz::lengthOf(img) > imgBefore) std::abort();
    if (!single && fuzz::lengthOf(dir) > dirBefore) std::abort();

    engine::Archive again;
    if (!again.open(img, false)) std::abort(); // it left the archive unreadable
    const std::vector<fuzz::Entry> after = fuzz::snapshot(again);
    const engine::RecordList& now = again.records();

    // What the records should be now.
    engine::RecordList expected;
    if (!done) {
        expected = records;
    } else if (renaming) {
        expected = records;
        engine::storeName(expected[renamed], newName);
    } else {
        for (std::uint32_t s = 0; s < records.size(); ++s)
            if (std::find(slots.begin(), slots.end(), s) == slots.end())
                expected.push_back(records[s]);
    }
    // A failed delete may have stopped anywhere; the next open must still find every entry.
    if (!done && !renaming) {
        for (const engine::Record& r : records) {
            const bool deleting = std::any_of(slots.begin(), slots.end(), [&](std::uint32_t s) {
                return recordBytes(records[s]) == recordBytes(r);
            });
            const bool listed = std::any_of(now.begin(), now.end(), [&](const engine::Record& n) {
                return recordBytes(n) == recordBytes(r);
            });
            if (!deleting && !listed) std::abort();
        }
        return 0;
    }
    if (now.size() != expected.size()) std::abort();
    for (std::size_t s = 0; s < now.size(); ++s)
        if (recordBytes(now[s]) != recordBytes(expected[s])) std::abort();

    // The bytes of every entry that stays. An entry lying over the single-file header and records
    // has them for its bytes, which change as records are rewritten: only the rest must survive.
    const std::uint64_t recordBlocks =
        single ? engine::blocksFor(8 + 32 * std::uint64_t{records.size()}) : 0;
    std::size_t a = 0;
    for (std::uint32_t s = 0; s < before.size(); ++s) {
        if (done && !renaming && std::find(slots.begin(), slots.end(), s) != slots.end()) continue;
        const fuzz::Entry& b = before[s];
        const fuzz::Entry& e = after[a++];
        if (b.size > 0 && b.offset < recordBlocks) continue;
        if (b.readable && (!e.readable || e.bytes != b.bytes)) std::abort();
    }

    // The records a single-file delete leaves behind the count are gone.
    if (done && !renaming && single && !slots.empty()) {
        const std::size_t freed = 32 * (records.size() - now.size());
        if (bytesAt(img, 8 + 32 * std::uint64_t{now.size()}, freed) != std::string(freed, '\0'))
            std::abort();
    }
    return 0;
}
