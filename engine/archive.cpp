#include "engine/archive.h"

#include "engine/swap_marker.h"

#include "platform/error.h"
#include "platform/fs.h"
#include "platform/path.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace korvex::engine {

using platform::BinaryFile;

Archive::~Archive() { close(); }

void Archive::close() {
    data_.close();
    directory_.close();
}

void Archive::closeInBackground() {
    data_.closeInBackground();
    directory_.close();
}

void Archive::clearErrors() {
    data_.clear();
    directory_.clear();
}

void Archive::reset() {
    close();
    clearErrors();
    records_.clear();
    records_.shrink_to_fit();
    index_.clear();
    dataPath_.clear();
    directoryPath_.clear();
    error_ = {};
    magic_ = 0;
    swapRecovery_ = SwapRecovery::None;
    reservedSlots_ = 0;
    countOnDisk_ = 0;
    dataLength_ = 0;
    unflushedFirst_ = unflushedEnd_ = unflushedBytes_ = 0;
    options_ = WriteOptions{};
    entryOrder_.clear();
}

bool Archive::roomForChange() {
    try {
        const std::size_t n = records_.size();
        if (records_.capacity() == n) records_.reserve(std::max<std::size_t>(16, n + n / 2));
        entryOrder_.reserveForChange();
        return true;
    } catch (const std::bad_alloc&) {
        return refuse(platform::kErrorNotEnoughMemory);
    }
}

void Archive::setRecord(std::size_t slot, const Record& record) noexcept {
    if (slot == records_.size())
        records_.push_back(record); // within the capacity roomForChange made
    else
        records_[slot] = record;
    entryOrder_.update(slot, EntryOrder::keyOf(record));
}

bool Archive::buildOrder() const noexcept {
    if (entryOrder_.built()) return true;
    try {
        entryOrder_.assign(records_);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool Archive::orderBuilt() {
    if (buildOrder()) return true;
    return refuse(platform::kErrorNotEnoughMemory);
}

void Archive::noteFailure(ArchiveFile failed) {
    if (file(failed).eof() && platform::lastError() == 0)
        platform::setLastError(platform::kErrorHandleEof);
    error_ = failed == ArchiveFile::Data ? Error::last(dataPath_, ErrorFile::Data)
                                         : Error::last(directoryPath_, ErrorFile::Directory);
}

bool Archive::refuse(std::uint32_t code) {
    error_ = Error::refusal(code, dataPath_, ErrorFile::Data);
    return false;
}

std::optional<std::uint32_t> Archive::find(std::string_view name) const {
    return index_.find(records_.data(), name);
}

void Archive::buildIndex() {
    index_.rebuild(records_.size());
}

bool Archive::open(const std::string& path, bool writable) {
    return openWith(path, writable, writable ? BinaryFile::Lock::Exclusive : BinaryFile::Lock::Shared,
                    false);
}

bool Archive::open(const std::string& path, bool writable, BinaryFile::Lock lock) {
    return openWith(path, writable, lock, false);
}

bool Archive::openToCheck(const std::string& path) {
    return openWith(path, false, BinaryFile::Lock::Shared, true);
}

bool Archive::openWith(const std::string& path, bool writable, BinaryFile::Lock lock,
                       bool lenientCount) {
    reset();
    dataPath_ = path;
    const auto mode = writable ? BinaryFile::Mode::ReadWrite : BinaryFile::Mode::Read;

    swapRecovery_ = finishInterruptedSwap(dataPath_, error_);
    if (swapRecovery_ == SwapRecovery::Refused || swapRecovery_ == SwapRecovery::Failed) return false;
    if (!data_.open(dataPath_, mode) || !data_.tryLock(lock) || !data_.length(dataLength_)) {
        noteFailure(ArchiveFile::Data);
        return false;
    }
    if (!Layout::readMagic(data_, magic_)) {
        noteFailure(ArchiveFile::Data);
        return false;
    }

    const Layout& layout = this->layout();
    const ArchiveFile recordsIn = layout.recordsFile();
    std::uint64_t available = 0; // bytes the records file holds from the first record on
    std::uint64_t count = 0;
    if (!layout.findRecords(files(), mode, lock, count, available)) {
        noteFailure(recordsIn);
        return false;
    }

    // A corrupt count must not cost more memory than the file holds: the records it promises
    // beyond the file's end could not be read anyway.
    countOnDisk_ = count;
    if (lenientCount && count * sizeof(Record) > available) count = available / sizeof(Record);
    if (count * sizeof(Record) > available) {
        platform::setLastError(platform::kErrorHandleEof);
        noteFailure(recordsIn);
        return false;
    }
    try {
        records_.resize(static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
        records_.clear();
        platform::setLastError(platform::kErrorNotEnoughMemory);
        noteFailure(recordsIn);
        return false;
    }
    const std::size_t bytes = records_.size() * sizeof(Record);
    if (bytes > 0 && file(recordsIn).read(records_.data(), bytes) != bytes) {
        noteFailure(recordsIn);
        return false;
    }
    reservedSlots_ = static_cast<std::int32_t>(std::min<std::uint64_t>(count, INT32_MAX));
    buildIndex();
    return true;
}

bool Archive::readEntry(const Record& record, ByteBuffer& buffer) {
    const std::uint64_t start = static_cast<std::uint64_t>(record.offset) * kBlockSize;
    const std::uint64_t length = static_cast<std::uint64_t>(record.size) * kBlockSize;
    if (!data_.good()) {
        noteFailure(ArchiveFile::Data);
        return false;
    }
    if (length == 0) {
        buffer.clear();
        if (!data_.seek(start)) {
            noteFailure(ArchiveFile::Data);
            return false;
        }
        return true;
    }
    // A record that points past the file's end fails as a short read would, before a buffer of
    // its (possibly corrupt) size is allocated. The length kept since the open is enough for the
    // entries inside it (a file cut short meanwhile by another program still fails at the read);
    // the file is asked only for an entry beyond it, which another program may have lengthened
    // the file to hold since.
    std::uint64_t fileLength = dataLength_;
    if (start > fileLength || length > fileLength - start) {
        if (!data_.length(fileLength)) {
            noteFailure(ArchiveFile::Data);
            return false;
        }
        dataWrittenTo(fileLength);
    }
    if (start > fileLength || length > fileLength - start) {
        data_.seek(fileLength);
        unsigned char probe;
        data_.read(&probe, 1); // meets the end of the file: eof, fail, error 38
        noteFailure(ArchiveFile::Data);
        return false;
    }
    if (!data_.seek(start)) {
        noteFailure(ArchiveFile::Data);
        return false;
    }
    if (!resizeExactly(buffer, static_cast<std::size_t>(length))) {
        platform::setLastError(platform::kErrorNotEnoughMemory);
        noteFailure(ArchiveFile::Data);
        return false;
    }
    if (data_.read(buffer.data(), buffer.size()) != buffer.size() || !data_.good()) {
        noteFailure(ArchiveFile::Data);
        return false;
    }
    return true;
}

} // namespace korvex::engine
