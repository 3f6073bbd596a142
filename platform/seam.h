#pragma once
// The one narrow seam through which every file operation of the program passes. A test arms it to
// make the Nth operation of a kind fail with a chosen error code, or deliver fewer bytes than
// asked; the reliability tests are built on it. Unarmed, it costs one relaxed load per call.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace korvex::platform {

enum class FileOp : unsigned {
    Open = 1u << 0,    // opening or creating a file
    Read = 1u << 1,    // one read request of a file object
    Write = 1u << 2,   // one write request of a file object
    Seek = 1u << 3,    // positioning a file object
    Size = 1u << 4,    // measuring a file's length
    Sync = 1u << 5,    // flushing to the device
    Rename = 1u << 6,  // putting a file in another's place, or removing one
    Lock = 1u << 7,    // taking an advisory lock
    Truncate = 1u << 8, // cutting a file to a length
    Any = 0x1FFu,
};

struct Fault {
    FileOp op = FileOp::Any;  // which operations are counted
    unsigned nth = 1;         // the operation (1-based, counted from arming) that fails
    std::uint32_t error = 0;  // the error code it leaves; 0 with a short transfer means end of file
    // Short transfer: the read or write moves `bytes` bytes (at most what was asked), then fails.
    bool shortTransfer = false;
    std::size_t bytes = 0;
    // A crash: the Nth operation and every later one of the kind fail, so nothing more reaches the
    // disk after that point (a short transfer still moves its bytes first).
    bool fromThenOn = false;
};

namespace seam {

// Arms one fault; replaces any armed before. Counting starts at zero.
void arm(const Fault& fault);
void disarm();
// Operations of this kind seen since the last arm() or resetCount().
unsigned count(FileOp op = FileOp::Any);
void resetCount();

// What the file layer asks before each operation.
struct Verdict {
    bool fail = false;
    std::uint32_t error = 0;
    bool shortTransfer = false;
    std::size_t bytes = 0;
};
std::optional<Verdict> check(FileOp op);
// Whether a fault is armed or operations are being counted: then every read goes through read(),
// where the fault can meet it.
bool active();
// check() for an operation that a fault fails whole, whatever its kind (all but reads and writes):
// the code it fails with (the fault's, or `otherwise` when the fault names none), or 0 when the
// operation may go on.
std::uint32_t failure(FileOp op, std::uint32_t otherwise);

} // namespace seam

// Arms a fault for the scope of the object (tests).
class ScopedFault {
public:
    explicit ScopedFault(const Fault& fault) { seam::arm(fault); }
    ~ScopedFault() { seam::disarm(); }
    ScopedFault(const ScopedFault&) = delete;
    ScopedFault& operator=(const ScopedFault&) = delete;
};

} // namespace korvex::platform
