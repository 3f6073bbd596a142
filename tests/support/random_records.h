#pragma once
// Random directories for the search tests: records mostly short and within `span` blocks, some
// empty, some as long as the span, some ending beyond 32 bits, so that every branch of the walks
// over the entry order is met.

#include "engine/record.h"
#include "tests/support/archive_builder.h"

#include <cstdint>
#include <random>

namespace korvex::test {

class RandomRecords {
public:
    explicit RandomRecords(std::uint32_t seed) : rng_(seed) {}

    // 0 to n - 1.
    std::uint32_t pick(std::uint32_t n) { return static_cast<std::uint32_t>(rng_() % n); }

    engine::Record next(std::uint32_t span = 200) {
        engine::Record e = record(0, 0, "r");
        switch (pick(12)) {
        case 0:
            e.offset = 0xFFFFFFFFu - pick(8);
            e.size = pick(3) == 0 ? 0xFFFFFFFFu : pick(16);
            break;
        case 1:
            e.offset = pick(span);
            e.size = 0;
            break;
        case 2:
            e.offset = pick(span);
            e.size = pick(span);
            break;
        default:
            e.offset = pick(span);
            e.size = 1 + pick(12);
            break;
        }
        return e;
    }

private:
    std::mt19937 rng_;
};

} // namespace korvex::test
