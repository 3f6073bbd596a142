/*
 * Counts file operations by kind and picks the one that meets the armed fault. Counting starts
 * with arm or resetCount and ends with disarm; check counts an operation and gives its verdict,
 * which failure reduces to an error code. The mutex guards the counters and the fault, while the
 * atomic flag spares check the lock when nothing is counted.
 */
#include "platform/seam.h"

#include <atomic>
#include <mutex>

namespace korvex::platform::seam {

namespace {
std::atomic<bool> counting{false};
std::mutex mutex;
Fault armed;
bool faultPending = false;
unsigned counts[9] = {};
unsigned matched = 0;

// Write (1 << 2) gives 2; a value with several bits, such as Any, gives -1 and adds to no counter.
int bitIndex(FileOp op) {
    const auto v = static_cast<unsigned>(op);
    for (int i = 0; i < 9; ++i)
        if (v == (1u << i)) return i;
    return -1;
}
} // namespace

void arm(const Fault& fault) {
    std::lock_guard lock(mutex);
    armed = fault;
    faultPending = true;
    matched = 0;
    for (auto& c : counts) c = 0;
    counting.store(true, std::memory_order_relaxed);
}

bool active() { return counting.load(std::memory_order_relaxed); }

// The counts are kept, so they can still be read after disarming.
void disarm() {
    std::lock_guard lock(mutex);
    faultPending = false;
    counting.store(false, std::memory_order_relaxed);
}

// A pending fault stays armed, and its nth is counted anew from here.
void resetCount() {
    std::lock_guard lock(mutex);
    matched = 0;
    for (auto& c : counts) c = 0;
    counting.store(true, std::memory_order_relaxed);
}

unsigned count(FileOp op) {
    std::lock_guard lock(mutex);
    if (op == FileOp::Any) {
        unsigned total = 0;
        for (auto c : counts) total += c;
        return total;
    }
    const int i = bitIndex(op);
    return i < 0 ? 0 : counts[i];
}

std::optional<Verdict> check(FileOp op) {
    if (!counting.load(std::memory_order_relaxed)) return std::nullopt;
    std::lock_guard lock(mutex);
    if (const int i = bitIndex(op); i >= 0) ++counts[i];
    if (!faultPending) return std::nullopt;
    if ((static_cast<unsigned>(armed.op) & static_cast<unsigned>(op)) == 0) return std::nullopt;
    ++matched;
    // With nth 3, matches 1 and 2 pass and the third gets the fault.
    if (matched < armed.nth) return std::nullopt;
    Verdict v;
    v.error = armed.error;
    if (matched > armed.nth) { // only a crash gets here: everything after it fails whole
        v.fail = true;
        return v;
    }
    if (!armed.fromThenOn) faultPending = false;
    v.fail = !armed.shortTransfer;
    v.shortTransfer = armed.shortTransfer;
    v.bytes = armed.bytes;
    return v;
}

std::uint32_t failure(FileOp op, std::uint32_t otherwise) {
    const std::optional<Verdict> v = check(op);
    if (!v) return 0;
    return v->error ? v->error : otherwise;
}

} // namespace korvex::platform::seam
