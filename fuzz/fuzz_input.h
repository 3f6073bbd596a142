#pragma once
// How a fuzzer's bytes become an archive on disk, shared by the targets and the seed maker.
//
//   byte 0        flags: bit 0 the pair layout, bits 1-5 the five write options (set = off)
//   bytes 1-2     (pair layout) the .dir's length, little-endian, then that many .dir bytes
//   the rest      the .img, or for the write target: 2 bytes of file length, 1 byte choosing the
//                 name written (an existing record's, or "new.dff"), then the .img; for the
//                 manage target: 1 byte choosing the operation (bit 0: rename, the rest the new
//                 name), 2 bytes of slots to delete (bit i: slot i, little-endian), 1 byte
//                 choosing the slot renamed, then the .img

#include "engine/archive.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace korvex::fuzz {

// Which target's bytes follow the archive's flags (and .dir) before the .img.
enum class Target { Read, Write, Manage };

struct Input {
    bool pair = false;
    engine::WriteOptions options;
    std::string_view dir;
    std::string_view img;
    std::uint16_t fileLength = 0;
    std::uint8_t nameChoice = 0;
    std::uint8_t operation = 0;
    std::uint16_t slotMask = 0;
};

inline Input decode(const std::uint8_t* data, std::size_t size, Target target) {
    Input in;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    auto take = [&rest](std::size_t n) {
        const std::string_view part = rest.substr(0, n);
        rest.remove_prefix(part.size());
        return part;
    };
    auto byte = [&rest, &take]() -> std::uint8_t {
        return rest.empty() ? 0 : static_cast<std::uint8_t>(take(1)[0]);
    };
    const std::uint8_t flags = byte();
    in.pair = (flags & 1) != 0;
    in.options.reuseGaps = (flags & 2) == 0;
    in.options.shrink = (flags & 4) == 0;
    in.options.zeroPad = (flags & 8) == 0;
    in.options.zeroFill = (flags & 16) == 0;
    in.options.rewriteNames = (flags & 32) == 0;
    if (in.pair) {
        const std::size_t lo = byte();
        const std::size_t hi = byte();
        in.dir = take(lo | hi << 8);
    }
    if (target == Target::Write) {
        const unsigned lo = byte();
        const unsigned hi = byte();
        in.fileLength = static_cast<std::uint16_t>(lo | hi << 8);
        in.nameChoice = byte();
    } else if (target == Target::Manage) {
        in.operation = byte();
        const unsigned lo = byte();
        const unsigned hi = byte();
        in.slotMask = static_cast<std::uint16_t>(lo | hi << 8);
        in.nameChoice = byte();
    }
    in.img = rest;
    return in;
}

// One entry as read back: its record and, where it can be read, its bytes.
struct Entry {
    std::string name;
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
    bool readable = false;
    std::string bytes;
};

inline std::string nameOf(const engine::Record& record) {
    return std::string(record.name, strnlen(record.name, engine::kNameSize));
}

inline std::vector<Entry> snapshot(engine::Archive& archive) {
    std::vector<Entry> entries;
    engine::ByteBuffer buffer;
    for (const engine::Record& record : archive.records()) {
        Entry e;
        e.name = nameOf(record);
        e.offset = record.offset;
        e.size = record.size;
        e.readable = archive.readEntry(record, buffer);
        if (e.readable) e.bytes.assign(buffer.begin(), buffer.end());
        archive.clearErrors();
        entries.push_back(std::move(e));
    }
    return entries;
}

// The file's length; 0 when there is none.
inline std::uint64_t lengthOf(const std::string& path) {
    std::error_code ec;
    const std::uint64_t length = std::filesystem::file_size(path, ec);
    return ec ? 0 : length;
}

inline void writeAll(const std::string& path, std::string_view bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() ||
        std::fclose(f) != 0)
        std::abort();
}

// A folder of the process's own for the archive files, and a bound on every file it writes: a
// write past the bound ends the run with SIGXFSZ, which libFuzzer reports as a crash.
class Workspace {
public:
    Workspace() {
        const char* base = std::getenv("TMPDIR");
        std::string templ =
            std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/korvex-fuzz-XXXXXX";
        if (::mkdtemp(templ.data()) == nullptr) std::abort();
        folder_ = templ;
        rlimit limit{kMaxFileBytes, kMaxFileBytes};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::string file(const char* name) const { return folder_ + "/" + name; }
    std::string dataPath() const { return file("a.img"); }

    void place(const Input& in) const {
        writeAll(dataPath(), in.img);
        if (in.pair)
            writeAll(file("a.dir"), in.dir);
        else
            ::unlink(file("a.dir").c_str());
    }

    static constexpr rlim_t kMaxFileBytes = 64ull << 20;

private:
    std::string folder_;
};

} // namespace korvex::fuzz
