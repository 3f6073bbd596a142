#pragma once
// The names of an archive's entries in slot order, as a later open reads them.

#include "engine/archive.h"
#include "engine/names.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace korvex::test {

inline std::vector<std::string> entryNames(const std::string& img) {
    engine::Archive f;
    EXPECT_TRUE(f.open(img, false)) << f.error().path;
    std::vector<std::string> out;
    for (const auto& record : f.records()) out.push_back(engine::recordName(record));
    return out;
}

} // namespace korvex::test
