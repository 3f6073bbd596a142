#include "window/window_texts.h"

#include <iterator>
#include <string>

namespace korvex::window::texts {

std::string bytesText(std::uint64_t bytes) {
    if (bytes < 1024) return kBytes.with({std::to_string(bytes)});
    const Text* const units[] = {&kKiB, &kMiB, &kGiB, &kTiB};
    // In integers: printf would take the decimal separator from the locale. The unit is the
    // largest that keeps the rounded figure below 1024.
    std::size_t unit = 0;
    std::uint64_t scale = 1024;
    while (unit + 1 < std::size(units) && bytes >= scale * 1024 - scale / 2) {
        scale *= 1024;
        ++unit;
    }
    const auto rounded = [&](std::uint64_t parts) { // bytes / scale in 1/parts, rounded
        return bytes / scale * parts + ((bytes % scale) * parts + scale / 2) / scale;
    };
    // Three figures: tenths below 100 of the unit, whole units from there.
    const std::uint64_t tenths = rounded(10);
    const std::string figure = tenths < 1000 ? std::to_string(tenths / 10) + "." + std::to_string(tenths % 10)
                                             : std::to_string(rounded(1));
    return units[unit]->with({figure});
}

std::string groupedNumber(std::uint64_t n) {
    std::string digits = std::to_string(n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += "\u2009"; // a thin space
        out += digits[i];
    }
    return out;
}

std::string status(std::size_t shown, std::size_t all, std::size_t selected, bool singleFile,
                   std::uint64_t archiveBytes, std::uint64_t freeBytes, std::uint64_t reclaimable) {
    return kStatus.with({std::to_string(shown), std::to_string(all), std::to_string(selected),
                         std::string((singleFile ? kLayoutVer2 : kLayoutPair).shown()),
                         bytesText(archiveBytes), bytesText(freeBytes), bytesText(reclaimable)});
}

} // namespace korvex::window::texts
