#pragma once
// What the interop tests share: the third-party fixtures, korvex-cli's listing read back, and the
// independent reader (node with @majesticfudgie/img-reader, installed by tools/test) run over
// archives.

#include "tests/support/archive_builder.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace korvex::test {

// Copies third-party fixture files (tests/fixtures/third-party/gta-img) into the folder, writable.
void copyThirdParty(const TempDir& tmp, const std::vector<std::string>& names);

struct Listed {
    std::uint32_t offset;
    std::uint32_t size;
    std::string name;
    bool operator==(const Listed&) const = default;
};
// korvex-cli list of the archive (a path inside the folder), one element per slot.
std::vector<Listed> cliList(const TempDir& tmp, const std::string& archive);

struct ReaderRecord {
    std::uint32_t offset;
    std::uint32_t streamingSize; // the size field's lower 16 bits, as the games read it
    std::uint32_t storedSize;    // its upper 16 bits
    std::string name;
    std::optional<std::string> data; // what the reader gives when asked for this name
};
struct ReaderView {
    std::string error; // the reader's complaint when it refused the archive
    std::vector<ReaderRecord> records;
};

// Empty when node and the reader are installed; otherwise what is missing and how to get it.
std::string independentReaderMissing();
bool inCi();
// Each archive as the independent reader sees it, all in one run of node.
std::vector<ReaderView> readIndependently(const TempDir& tmp,
                                          const std::vector<std::string>& archives);

// Holds the independent reader's listing and readings of a VER2 archive against korvex-cli's list
// and extract of every entry (names must be unique: each is extracted by name).
void expectReaderAgreesWithCli(const TempDir& tmp, const std::string& archive);

} // namespace korvex::test

// Skips the test when the independent reader is not installed, and fails it in CI, which must run
// it.
#define KORVEX_REQUIRE_INDEPENDENT_READER()                                                        \
    do {                                                                                           \
        const std::string readerMissing_ = ::korvex::test::independentReaderMissing();             \
        if (!readerMissing_.empty()) {                                                             \
            if (::korvex::test::inCi()) FAIL() << readerMissing_ << "; CI must run it";            \
            GTEST_SKIP() << readerMissing_;                                                        \
        }                                                                                          \
    } while (false)
