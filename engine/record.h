#pragma once
// One directory record: the same 32 bytes on disk and in memory, so directories are read and
// written as raw runs of records.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace korvex::engine {

inline constexpr std::uint32_t kBlockSize = 2048;
inline constexpr std::size_t kNameSize = 24;

// Block arithmetic is 64-bit, so nothing wraps; a block number is checked with fitsInBlockNumbers
// before anything is written.
inline constexpr std::uint64_t kMaxBlock = 0xFFFFFFFFu;
constexpr std::uint64_t blocksFor(std::uint64_t bytes) {
    return bytes / kBlockSize + (bytes % kBlockSize != 0);
}
// Whether a stretch from firstBlock of blocks blocks can be recorded: its end block must be a
// 32-bit number like every offset.
constexpr bool fitsInBlockNumbers(std::uint64_t firstBlock, std::uint64_t blocks) {
    return firstBlock <= kMaxBlock && blocks <= kMaxBlock - firstBlock;
}

struct Record {
    std::uint32_t offset; // first block of the data
    std::uint32_t size;   // blocks the data occupies
    char name[kNameSize]; // the name, then zero bytes (none when it is 24 bytes long)
};

static_assert(sizeof(Record) == 32, "a directory record is exactly 32 bytes");
static_assert(std::is_trivially_copyable_v<Record>);
static_assert(std::endian::native == std::endian::little,
              "records are read straight into memory; a big-endian port must swap the numbers");

// Leaves new elements uninitialised: the directory and entry buffers are filled by a read at once,
// so zeroing them first would only cost a second pass over the memory.
template <typename T>
struct DefaultInitAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = DefaultInitAllocator<U>;
    };
    DefaultInitAllocator() = default;
    template <typename U>
    DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept {}
    template <typename U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        std::allocator_traits<std::allocator<T>>::construct(static_cast<std::allocator<T>&>(*this), p,
                                                            std::forward<Args>(args)...);
    }
};

// The records' storage: the heap (for a large directory, memory made ready in one request:
// platform/memory.h), or a private mapping of the directory's bytes in the archive's file
// (Archive::open), which is given back to the system when the storage is freed.
struct RecordAllocator : DefaultInitAllocator<Record> {
    template <typename U>
    struct rebind {
        using other = std::conditional_t<std::is_same_v<U, Record>, RecordAllocator,
                                         DefaultInitAllocator<U>>;
    };
    RecordAllocator() = default;
    template <typename U>
    RecordAllocator(const DefaultInitAllocator<U>&) noexcept {}
    Record* allocate(std::size_t n);
    void deallocate(Record* p, std::size_t n) noexcept;
};

using RecordList = std::vector<Record, RecordAllocator>;

// Makes `records` hold `count` records that are the `count` records at `mapped` (a private
// mapping of `mappingLength` bytes at `mapping`, which `mapped` lies in), without copying them:
// the mapping becomes the list's storage and is unmapped when the list lets go of it. False,
// with nothing changed, when memory for the bookkeeping runs out.
bool adoptMappedRecords(RecordList& records, Record* mapped, std::size_t count, void* mapping,
                        std::uint64_t mappingLength);
// Whether the list's storage is such a mapping.
bool recordsAreMapped(const RecordList& records);
using ByteBuffer = std::vector<unsigned char, DefaultInitAllocator<unsigned char>>;

// Makes the buffer exactly `length` bytes long, grown to that length and not by a vector's growth
// step (the old buffer goes first), so that a buffer reused from file to file stays as large as
// the largest. False when memory runs out; the buffer is then empty.
inline bool resizeExactly(ByteBuffer& buffer, std::size_t length) noexcept {
    try {
        if (length > buffer.capacity()) {
            ByteBuffer().swap(buffer);
            buffer.reserve(length);
        }
        buffer.resize(length);
        return true;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    buffer.clear();
    return false;
}

} // namespace korvex::engine
