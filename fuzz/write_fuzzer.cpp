// The write path on any bytes: addOrReplace one file into the archive, then reopen it from disk
// and compare. Whether the write succeeds or fails, every other entry that could be read before
// reads the same bytes after, a write that succeeded is there whole, and the data file is no
// longer than the file written, a grown directory and the entries moved out of its way need.

#include "fuzz/fuzz_input.h"
#include "tests/support/archive_test_access.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace korvex;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::Workspace workspace;
    const fuzz::Input in = fuzz::decode(data, size, fuzz::Target::Write);
    workspace.place(in);

    std::string fileData(in.fileLength, '\0');
    for (std::size_t i = 0; i < fileData.size(); ++i)
        fileData[i] = static_cast<char>(1 + i % 251);
    const std::string filePath = workspace.file("file.bin");
    fuzz::writeAll(filePath, fileData);

    std::vector<fuzz::Entry> before;
    std::string name = "new.dff";
    std::optional<std::uint32_t> target;
    bool written = false;
    bool single = false;
    const std::uint64_t imgBefore = fuzz::lengthOf(workspace.dataPath());
    {
        engine::Archive archive;
        if (!archive.open(workspace.dataPath(), true)) return 0;
        archive.setOptions(in.options);
        before = fuzz::snapshot(archive);
        if (in.nameChoice < before.size() && !before[in.nameChoice].name.empty())
            name = before[in.nameChoice].name;
        target = archive.find(name);
        single = archive.layout().kind() == engine::LayoutKind::SingleFile;
        written = archive.addOrReplace(name, filePath);
        archive.close();
    }

    const auto whole = [](std::uint64_t bytes) { return engine::blocksFor(bytes) * 2048; };
    std::uint64_t bound = whole(imgBefore) + whole(fileData.size());
    if (single && !target) {
        // An addition grows the directory, moving the entries that lie where it grows.
        const std::uint64_t dirEnd = 8 + 32 * (std::uint64_t{before.size()} + 1);
        bound = std::max(whole(imgBefore), whole(dirEnd)) + whole(fileData.size());
        for (const fuzz::Entry& e : before)
            if (e.size > 0 && std::uint64_t{e.offset} * 2048 < dirEnd)
                bound += std::uint64_t{e.size} * 2048;
    }
    if (fuzz::lengthOf(workspace.dataPath()) > bound) std::abort();

    engine::Archive again;
    if (!again.open(workspace.dataPath(), false)) std::abort(); // a write left it unreadable
    const std::vector<fuzz::Entry> after = fuzz::snapshot(again);
    if (after.size() < before.size() || after.size() > before.size() + 1) std::abort();
    // An entry lying over the single-file header and records has them for its bytes, and they
    // change with every record written: only the rest must survive.
    const std::uint64_t recordBlocks =
        engine::blocksFor(engine::ArchiveTestAccess::directoryEnd(again));
    for (std::size_t slot = 0; slot < before.size(); ++slot) {
        if (target && slot == *target) continue;
        const fuzz::Entry& b = before[slot];
        if (b.size > 0 && b.offset < recordBlocks) continue;
        const fuzz::Entry& a = after[slot];
        if (a.name != b.name) std::abort();
        if (b.readable && (!a.readable || a.bytes != b.bytes)) std::abort();
    }
    // A write reported done is there whole, under its name.
    if (written) {
        const auto slot = again.find(name);
        if (!slot || (target && *slot != *target)) std::abort();
        const fuzz::Entry& e = after[*slot];
        if (!e.readable || e.bytes.compare(0, fileData.size(), fileData) != 0) std::abort();
    }
    return 0;
}
