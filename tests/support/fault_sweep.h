#pragma once
// The sweep the reliability tests share: count the file operations a clean run makes, kind by
// kind, then run again once per operation with that one failing, from the first to the last.

#include "platform/error.h"
#include "platform/seam.h"

#include <cstddef>
#include <gtest/gtest.h>
#include <vector>

namespace korvex::test {

// The operations of each kind `run` makes, in the order of kinds.
template <typename Run>
std::vector<unsigned> countOperations(const std::vector<platform::FileOp>& kinds, Run&& run) {
    platform::seam::resetCount();
    run();
    std::vector<unsigned> counts;
    for (const platform::FileOp kind : kinds)
        counts.push_back(platform::seam::count(kind));
    platform::seam::disarm();
    return counts;
}

// One run of the sweep: the fault to arm around the part under test, whether it is a write cut
// short, and how many operations of its kind the clean run made.
struct SweptFault {
    platform::Fault fault;
    bool shortWrite = false;
    unsigned ofKind = 0;
};

// Calls attempt(SweptFault) for the nth operation of each kind, nth from 1 to its count: failing
// with an I/O error, and for a write once more delivering only shortBytes bytes with the disk full.
template <typename Attempt>
void failEachOperationInTurn(const std::vector<platform::FileOp>& kinds,
                             const std::vector<unsigned>& counts, std::size_t shortBytes,
                             Attempt&& attempt) {
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        for (unsigned nth = 1; nth <= counts[k]; ++nth) {
            for (const bool shortWrite : {false, true}) {
                if (shortWrite && kinds[k] != platform::FileOp::Write) continue;
                SCOPED_TRACE(testing::Message() << "op kind " << static_cast<unsigned>(kinds[k])
                                                << " nth " << nth << (shortWrite ? " short" : ""));
                SweptFault swept;
                swept.fault = shortWrite ? platform::Fault{kinds[k], nth, platform::kErrorDiskFull,
                                                           true, shortBytes}
                                         : platform::Fault{kinds[k], nth, platform::kErrorIoDevice};
                swept.shortWrite = shortWrite;
                swept.ofKind = counts[k];
                attempt(swept);
            }
        }
    }
}

} // namespace korvex::test
