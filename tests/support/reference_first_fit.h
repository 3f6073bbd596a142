#pragma once
// First fit the plain way: a stably sorted copy of the directory, walked once. The yardstick the
// engine's kept entry order is checked and timed against.

#include "engine/record.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace korvex::test {

// The lowest block from cursor on before which `need` blocks are free.
inline std::uint64_t referenceFirstFit(const engine::RecordList& records, std::uint64_t need,
                                       std::uint64_t cursor) {
    std::vector<engine::Record> sorted(records.begin(), records.end());
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const engine::Record& a, const engine::Record& b) {
                         return a.offset != b.offset ? a.offset < b.offset : a.size < b.size;
                     });
    for (const engine::Record& e : sorted) {
        if (e.offset >= cursor && e.offset - cursor >= need) return cursor;
        cursor = std::max<std::uint64_t>(cursor, std::uint64_t{e.offset} + e.size);
    }
    return cursor;
}

// The same in bytes, after a directory area ending at byte dirEnd.
inline std::uint64_t referenceFindGap(const engine::RecordList& records, std::uint64_t bytes,
                                      std::uint64_t dirEnd) {
    return referenceFirstFit(records, bytes / 2048 + (bytes % 2048 != 0),
                             dirEnd / 2048 + (dirEnd % 2048 != 0));
}

} // namespace korvex::test
