#include "window/window_texts.h"

#include <iterator>
#include <string>

namespace korvex::window::texts {

std::string bytesText(std::uint64_t bytes) {
    if (bytes < 1024) return kBytes.with({std::to_string(bytes)});
    const Text* const units[] = {&kKiB, &kMiB, &kGiB, &kTiB};
    double value = static_cast<double>(bytes) / 1024.0;
    std::size_t unit = 0;
    while (value >= 1024.0 && unit + 1 < std::size(units)) {
        value /= 1024.0;
        ++unit;
    }
    // Tenths in integers: printf would take the decimal separator from the user's locale.
    const auto tenths = static_cast<std::uint64_t>(value * 10.0 + 0.5);
    return units[unit]->with({std::to_string(tenths / 10) + "." + std::to_string(tenths % 10)});
}

std::string status(std::size_t shown, std::size_t all, std::uint64_t archiveBytes,
                   std::uint64_t freeBytes, std::uint64_t reclaimable) {
    return kStatus.with({std::to_string(shown), std::to_string(all), bytesText(archiveBytes),
                         bytesText(freeBytes), bytesText(reclaimable)});
}

} // namespace korvex::window::texts
