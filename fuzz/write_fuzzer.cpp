// The write path on any bytes: addOrReplace one file into the archive, then reopen it from disk
// and compare. Whether the write succeeds or fails, every other entry that could be read before
// reads the same bytes after, and a write that succeeded is there whole.

#include "fuzz/fuzz_input.h"

#include <cstring>
#include <string>
#include <vector>

using namespace korvex;

namespace {

struct Entry {
    std::string name;
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
    bool readable = false;
    std::string bytes;
};

std::string nameOf(const engine::ImgItem& item) {
    return std::string(item.name, strnlen(item.name, engine::kNameSize));
}

std::vector<Entry> snapshot(engine::ImgFile& archive) {
    std::vector<Entry> entries;
    engine::ByteBuffer buffer;
    for (const engine::ImgItem& item : archive.items()) {
        Entry e;
        e.name = nameOf(item);
        e.offset = item.offset;
        e.size = item.size;
        e.readable = archive.readItem(item, buffer);
        if (e.readable) e.bytes.assign(buffer.begin(), buffer.end());
        archive.clearErrors();
        entries.push_back(std::move(e));
    }
    return entries;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::Workspace workspace;
    const fuzz::Input in = fuzz::decode(data, size, true);
    workspace.place(in);

    std::string fileData(in.fileLength, '\0');
    for (std::size_t i = 0; i < fileData.size(); ++i)
        fileData[i] = static_cast<char>(1 + i % 251);
    const std::string filePath = workspace.file("file.bin");
    fuzz::writeAll(filePath, fileData);

    std::vector<Entry> before;
    std::string name = "new.dff";
    std::optional<std::uint32_t> target;
    bool written = false;
    {
        engine::ImgFile archive;
        if (!archive.open(workspace.imgPath(), true)) return 0;
        archive.setOptions(in.options);
        before = snapshot(archive);
        if (in.nameChoice < before.size() && !before[in.nameChoice].name.empty())
            name = before[in.nameChoice].name;
        target = archive.find(name);
        written = archive.addOrReplace(name, filePath);
        archive.close();
    }

    engine::ImgFile again;
    if (!again.open(workspace.imgPath(), false)) std::abort(); // a write left it unreadable
    const std::vector<Entry> after = snapshot(again);
    if (after.size() < before.size() || after.size() > before.size() + 1) std::abort();
    // An entry lying over the single-file header and records has them for its bytes, and they
    // change with every record written: only the rest must survive.
    const std::uint64_t recordBlocks = engine::ImgFile::blocksFor(again.directoryEnd());
    for (std::size_t slot = 0; slot < before.size(); ++slot) {
        if (target && slot == *target) continue;
        const Entry& b = before[slot];
        if (b.size > 0 && b.offset < recordBlocks) continue;
        const Entry& a = after[slot];
        if (a.name != b.name) std::abort();
        if (b.readable && (!a.readable || a.bytes != b.bytes)) std::abort();
    }
    // A write reported done is there whole, under its name.
    if (written) {
        const auto slot = again.find(name);
        if (!slot || (target && *slot != *target)) std::abort();
        const Entry& e = after[*slot];
        if (!e.readable || e.bytes.compare(0, fileData.size(), fileData) != 0) std::abort();
    }
    return 0;
}
