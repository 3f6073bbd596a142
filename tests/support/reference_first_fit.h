#pragma once
// First fit the plain way: a stably sorted copy of the directory, walked once. The yardstick the
// engine's kept entry order is checked and timed against.

#include "engine/img_item.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace korvex::test {

inline std::uint64_t referenceFindGap(const engine::ItemList& items, std::uint64_t bytes,
                                      std::uint64_t dirEnd) {
    const std::uint64_t need = bytes / 2048 + (bytes % 2048 != 0);
    std::uint64_t cursor = dirEnd / 2048 + (dirEnd % 2048 != 0);
    std::vector<engine::ImgItem> sorted(items.begin(), items.end());
    std::stable_sort(sorted.begin(), sorted.end(), [](const engine::ImgItem& a, const engine::ImgItem& b) {
        return a.offset != b.offset ? a.offset < b.offset : a.size < b.size;
    });
    for (const engine::ImgItem& e : sorted) {
        if (e.offset >= cursor && e.offset - cursor >= need) return cursor;
        cursor = std::max<std::uint64_t>(cursor, std::uint64_t{e.offset} + e.size);
    }
    return cursor;
}

} // namespace korvex::test
