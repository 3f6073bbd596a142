/*
 * Checks EntryOrder against slow reference functions that look at the whole directory for every
 * question. One test runs a table of small directories with answers worked out by hand, and puts
 * both EntryOrder and the references through it. The other keeps a RecordList and an EntryOrder
 * side by side, changes the list at random, passes the change on through update or assign, and
 * then compares first fit, free runs and sharing. The list is changed first and the order told
 * afterwards, so the two must agree again before the queries start.
 */
#include "engine/entry_order.h"
#include "tests/support/archive_builder.h"
#include "tests/support/random_records.h"
#include "tests/support/reference_first_fit.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <utility>

using namespace korvex;
using engine::EntryOrder;
using engine::Record;
using engine::RecordList;
using test::record;

namespace {

using Runs = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

std::uint64_t endOf(const Record& e) {
    // Widened to 64 bits before the addition, since offset and size can together pass 32 bits:
    // 0xFFFFFFFF + 0xFFFFFFFF must give 0x1FFFFFFFE, not 0xFFFFFFFE.
    return std::uint64_t{e.offset} + e.size;
}

// The plain ways, one pass or one sort over the directory per question.
using test::referenceFirstFit;

// Two entries share when their half-open ranges overlap, so [4,6) and [5,8) share while [4,6) and
// [6,8) only touch. An entry of length zero owns no block and so never shares, whichever side of
// the comparison it is on.
bool referenceShared(const RecordList& records, std::size_t slot) {
    const Record& entry = records[slot];
    if (entry.size == 0) return false;
    for (std::size_t i = 0; i < records.size(); ++i)
        if (i != slot && records[i].size > 0 && records[i].offset < endOf(entry) &&
            endOf(records[i]) > entry.offset)
            return true;
    return false;
}

// Each pass either moves the cursor past the entries that own it or emits one free run, so the
// cursor rises every time and the loop ends. With [4,6), [5,8) and [0,1) over 3 to 10, the first
// pass emits [3,4), the second carries the cursor from 4 over 6 to 8, and the third emits [8,10).
Runs referenceFreeRuns(const RecordList& records, std::uint64_t cursor, std::uint64_t end) {
    Runs runs;
    while (cursor < end) {
        std::uint64_t runEnd = end;
        bool owned = false;
        for (const Record& e : records) {
            if (e.offset <= cursor && cursor < endOf(e)) {
                cursor = endOf(e);
                owned = true;
            } else if (e.offset > cursor && e.offset < runEnd && e.size > 0) {
                runEnd = e.offset;
            }
        }
        // Once the cursor has moved, runEnd may rest on starts compared with the old cursor, so it
        // is dropped and a new pass begins.
        if (owned) continue;
        runs.emplace_back(cursor, runEnd);
        cursor = runEnd;
    }
    return runs;
}

// Collects the runs of a walk and stops it after stopAfter of them by returning false from the
// callback. The default never stops it.
Runs freeRuns(const EntryOrder& order, std::uint64_t first, std::uint64_t end,
              std::size_t stopAfter = SIZE_MAX) {
    Runs runs;
    const bool whole = order.forEachFreeRun(first, end, [&](std::uint64_t a, std::uint64_t b) {
        runs.emplace_back(a, b);
        return runs.size() < stopAfter;
    });
    // The walk must report false exactly when the callback stopped it, and true when it came to
    // its end.
    EXPECT_EQ(whole, runs.size() < stopAfter);
    return runs;
}

} // namespace

TEST(EntryOrder, FreeRunsAndSharingCases) {
    const struct {
        const char* what;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> entries;
        // The range asked about is half-open, in blocks. Entries may begin before it or reach past
        // it, and runs are clipped to it.
        std::uint64_t first, end;
        Runs runs;
        std::vector<bool> shared; // per slot
    } cases[] = {
        {"empty directory", {}, 3, 7, {{3, 7}}, {}},
        {"empty range", {{1, 4}}, 5, 5, {}, {false}},
        {"an owner at each end and in the middle",
         {{3, 3}, {7, 1}, {8, 0}, {10, 2}},
         5,
         9,
         {{6, 7}, {8, 9}},
         {false, false, false, false}},
        {"overlapping owners",
         {{4, 2}, {5, 3}, {0, 1}},
         3,
         10,
         {{3, 4}, {8, 10}},
         {true, true, false}},
        {"equal entries share, zero-length ones own nothing",
         {{4, 2}, {4, 2}, {4, 0}, {5, 0}},
         0,
         9,
         {{0, 4}, {6, 9}},
         {true, true, false, false}},
        {"a long entry from far before",
         {{1, 100}, {50, 1}, {200, 0}},
         40,
         110,
         {{101, 110}},
         {true, true, false}},
        {"ends beyond 32 bits",
         {{0xFFFFFFFF, 0xFFFFFFFF}, {0xFFFFFFF0, 0x20}},
         0xFFFFFFF0,
         0x200000000,
         {{0x1FFFFFFFE, 0x200000000}},
         {true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordList records;
        for (auto [offset, size] : c.entries)
            records.push_back(record(offset, size, "x"));
        EntryOrder order;
        order.assign(records);
        EXPECT_EQ(freeRuns(order, c.first, c.end), c.runs);
        // The reference faces the same hand-made answers, because the random test below has
        // nothing else to compare with.
        EXPECT_EQ(referenceFreeRuns(records, c.first, c.end), c.runs);
        for (std::size_t i = 0; i < records.size(); ++i) {
            SCOPED_TRACE(i);
            // The key is made from the record without its slot, so two equal entries give the same
            // key. Each must still count the other as an owner, but an entry alone must not count
            // itself.
            EXPECT_EQ(order.othersOwnBlocksOf(EntryOrder::keyOf(records[i])), c.shared[i]);
            EXPECT_EQ(referenceShared(records, i), c.shared[i]);
        }
    }
}

// Whether the order is built from a whole directory (assign) or told of each change (update),
// every query must answer as the plain pass over the directory does. Directories large enough
// for many chunks, with chunks split, emptied and refilled.
TEST(EntryOrder, AgreesWithPlainPassesOnRandomDirectories) {
    test::RandomRecords random(20261222);
    auto pick = [&](std::uint32_t n) { return random.pick(n); };
    std::uint32_t span = 200;
    // Holds span by reference, so the value chosen at the start of each round reaches the records
    // made later in that round.
    auto randomRecord = [&] { return random.next(span); };
    for (int round = 0; round < 120; ++round) {
        span = pick(2) ? 200 : 4000;
        RecordList records;
        // Some rounds start with a handful of records or none, so that empty and nearly empty
        // directories are covered too.
        const std::uint32_t n = pick(4) == 0 ? pick(4) : pick(700);
        for (std::uint32_t i = 0; i < n; ++i)
            records.push_back(randomRecord());
        EntryOrder order;
        order.assign(records);
        // Call it after the record is in place, since the key is read from the list. Every update
        // here has its own reserveForChange before it.
        const auto tell = [&order, &records](std::size_t slot) {
            order.reserveForChange();
            order.update(slot, EntryOrder::keyOf(records[slot]));
        };
        for (int step = 0; step < 40; ++step) {
            SCOPED_TRACE(testing::Message()
                         << "round " << round << " step " << step << " records " << records.size());
            switch (pick(7)) {
            case 0: // the engine adds
                records.push_back(randomRecord());
                tell(records.size() - 1);
                break;
            case 1: // the engine moves a few entries, the lowest ones among them
                for (int k = 0; k < 5 && !records.empty(); ++k) {
                    // The first of the five picks is replaced by the slot with the smallest
                    // offset, so the front of the order is disturbed each time and not just when
                    // chance hits it.
                    std::size_t slot = pick(static_cast<std::uint32_t>(records.size()));
                    if (k == 0)
                        slot = static_cast<std::size_t>(
                            std::min_element(records.begin(), records.end(),
                                             [](const Record& a, const Record& b) {
                                                 return a.offset < b.offset;
                                             }) -
                            records.begin());
                    records[slot] = randomRecord();
                    tell(slot);
                }
                break;
            case 2: // many additions the engine reports
                for (int k = 0; k < 150; ++k) {
                    records.push_back(randomRecord());
                    tell(records.size() - 1);
                }
                break;
            case 3: // a whole directory at once
                // These changes are not told one by one. The assign that follows has to replace
                // everything the order held before.
                for (auto& e : records)
                    if (pick(40) == 0) e = randomRecord();
                if (pick(2)) records.push_back(randomRecord());
                order.assign(records);
                break;
            case 4: // another directory
                // Shrinking goes through assign as well; update is used here just for slots that
                // exist in the list.
                if (!records.empty()) records.pop_back();
                order.assign(records);
                break;
            default:
                break;
            }
            ASSERT_EQ(order.size(), records.size());
            for (int q = 0; q < 4; ++q) {
                // The first query of each four may ask for almost twice the span, more than most
                // gaps hold, and the others for fewer than 20 blocks. A need of zero is mixed in
                // as an edge case.
                const std::uint64_t need = pick(5) == 0 ? 0 : pick(q == 0 ? 2 * span : 20);
                const std::uint64_t cursor = pick(3) == 0 ? 0 : pick(span + 20);
                ASSERT_EQ(order.firstFit(need, cursor), referenceFirstFit(records, need, cursor))
                    << "need " << need << " cursor " << cursor;
                std::uint64_t first = pick(span + 20), end = first + pick(q == 0 ? 2 * span : 30);
                if (pick(10) == 0) {
                    first = 0xFFFFFFF0u + pick(32);
                    // The factor is 64 bits wide, so the range is 0, 0xFFFFFFFF or twice
                    // 0xFFFFFFFF blocks long without wrapping.
                    end = first + pick(3) * 0xFFFFFFFFull;
                }
                const Runs expected = referenceFreeRuns(records, first, end);
                ASSERT_EQ(freeRuns(order, first, end), expected) << first << " " << end;
                // An early stop needs a run left over: stop lies between 1 and one less than the
                // number of runs, and the runs seen must be the first ones in order.
                if (expected.size() > 1) {
                    const std::size_t stop =
                        1 + pick(static_cast<std::uint32_t>(expected.size() - 1));
                    ASSERT_EQ(freeRuns(order, first, end, stop),
                              Runs(expected.begin(), expected.begin() + static_cast<long>(stop)));
                }
                if (!records.empty()) {
                    const std::size_t slot = pick(static_cast<std::uint32_t>(records.size()));
                    ASSERT_EQ(order.othersOwnBlocksOf(EntryOrder::keyOf(records[slot])),
                              referenceShared(records, slot))
                        << "slot " << slot;
                }
            }
        }
    }
}
