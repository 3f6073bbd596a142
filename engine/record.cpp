#include "engine/record.h"

#include "platform/file.h"
#include "platform/memory.h"

#include <algorithm>
#include <cstdint>
#include <mutex>

namespace korvex::engine {

namespace {

struct Mapped {
    Record* records;
    void* mapping;
    std::uint64_t length;
};

// The storages that are mappings; a few at most (one per open archive).
std::mutex mappedMutex;
std::vector<Mapped>& mappedStorages() {
    static std::vector<Mapped> storages;
    return storages;
}

// The mapping the next allocation of exactly `count` records on this thread is to take.
thread_local Record* offered = nullptr;
thread_local std::size_t offeredCount = 0;

} // namespace

Record* RecordAllocator::allocate(std::size_t n) {
    if (offered != nullptr && n == offeredCount) {
        Record* const taken = offered;
        offered = nullptr;
        return taken;
    }
    // A directory of a hundred thousand records or more is read whole at once: memory made ready
    // in one request fills faster than memory faulted in page by page.
    if (n >= platform::kLargeBlock / sizeof(Record) && n <= SIZE_MAX / sizeof(Record)) {
        void* const block = platform::allocateLarge(n * sizeof(Record));
        if (block == nullptr) throw std::bad_alloc();
        return static_cast<Record*>(block);
    }
    return DefaultInitAllocator<Record>::allocate(n);
}

void RecordAllocator::deallocate(Record* p, std::size_t n) noexcept {
    if (p == nullptr) return;
    {
        std::lock_guard lock(mappedMutex);
        auto& storages = mappedStorages();
        const auto it = std::find_if(storages.begin(), storages.end(),
                                     [p](const Mapped& m) { return m.records == p; });
        if (it != storages.end()) {
            const Mapped gone = *it;
            storages.erase(it);
            platform::BinaryFile::unmap(gone.mapping, gone.length);
            return;
        }
    }
    if (n >= platform::kLargeBlock / sizeof(Record)) {
        platform::freeLarge(p, n * sizeof(Record));
        return;
    }
    DefaultInitAllocator<Record>::deallocate(p, n);
}

bool adoptMappedRecords(RecordList& records, Record* mapped, std::size_t count, void* mapping,
                        std::uint64_t mappingLength) {
    try {
        std::lock_guard lock(mappedMutex);
        mappedStorages().push_back({mapped, mapping, mappingLength});
    } catch (const std::bad_alloc&) {
        return false;
    }
    RecordList().swap(records);
    offered = mapped;
    offeredCount = count;
    try {
        records.reserve(count); // takes the offer
    } catch (const std::bad_alloc&) {
    }
    offered = nullptr;
    if (records.data() != mapped) { // a library that allocated otherwise: no storage is adopted
        RecordList().swap(records);
        std::lock_guard lock(mappedMutex);
        auto& storages = mappedStorages();
        storages.erase(std::find_if(storages.begin(), storages.end(),
                                    [mapped](const Mapped& m) { return m.records == mapped; }));
        return false;
    }
    records.resize(count); // no bytes touched: the records stay as the mapping holds them
    return true;
}

bool recordsAreMapped(const RecordList& records) {
    if (records.capacity() == 0) return false;
    std::lock_guard lock(mappedMutex);
    const auto& storages = mappedStorages();
    return std::any_of(storages.begin(), storages.end(),
                       [&](const Mapped& m) { return m.records == records.data(); });
}

} // namespace korvex::engine
