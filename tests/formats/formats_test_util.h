#pragma once
// Bytes of a fixture as the readers take them, and the problems they note, for the formats tests.

#include "formats/bytes.h"
#include "formats/problem.h"

#include <string>
#include <string_view>

namespace korvex::test {

inline formats::Bytes bytesOf(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// An archive's entry: the file padded with zeros to whole 2048-byte blocks.
inline std::string padded(std::string s) {
    s.resize((s.size() + 2047) / 2048 * 2048, '\0');
    return s;
}

inline bool hasProblem(const formats::Problems& problems, formats::Fault fault,
                       formats::Part part) {
    for (const formats::Problem& p : problems.list)
        if (p.fault == fault && p.part == part) return true;
    return false;
}

inline std::string describe(const formats::Problems& problems) {
    std::string s;
    for (const formats::Problem& p : problems.list)
        s += std::string(formats::faultName(p.fault)) + " " +
             std::string(formats::partName(p.part)) + " at " + std::to_string(p.offset) + " (" +
             std::to_string(p.value) + "); ";
    return s;
}

} // namespace korvex::test
