// The read path on any bytes: open, find every name, read every entry, and the free-space search
// checked against the plain first fit.

#include "fuzz/fuzz_input.h"
#include "tests/support/reference_first_fit.h"
#include "tests/support/archive_test_access.h"

#include <cstring>
#include <string>

using namespace korvex;
using Door = engine::ArchiveTestAccess;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::Workspace workspace;
    const fuzz::Input in = fuzz::decode(data, size, fuzz::Target::Read);
    workspace.place(in);

    engine::Archive archive;
    if (!archive.open(workspace.dataPath(), false)) return 0;
    const engine::RecordList& records = archive.records();
    engine::ByteBuffer buffer;
    for (std::uint32_t slot = 0; slot < records.size(); ++slot) {
        const engine::Record& record = records[slot];
        const std::string name(record.name, strnlen(record.name, engine::kNameSize));
        const auto found = archive.find(name);
        // The empty name is never found; any other is, at its own slot or one of the same key.
        if (name.empty() != !found.has_value()) std::abort();
        if (archive.readEntry(record, buffer) && buffer.size() != std::uint64_t{record.size} * 2048)
            std::abort();
        archive.clearErrors();
    }
    const std::uint64_t dirEnd = Door::directoryEnd(archive);
    for (const std::uint64_t bytes :
         {std::uint64_t{1}, std::uint64_t{2048}, std::uint64_t{5000}, std::uint64_t{1} << 31}) {
        if (Door::findGap(archive, bytes, dirEnd) != test::referenceFindGap(records, bytes, dirEnd))
            std::abort();
        if (Door::placeData(archive, bytes, dirEnd) < dirEnd / 2048) std::abort();
    }
    if (Door::furthestEnd(archive) < Door::archiveEnd(archive)) std::abort();
    if (const auto lowest = Door::lowestEntry(archive); lowest.has_value() != !records.empty())
        std::abort();
    return 0;
}
