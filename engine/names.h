#pragma once
// Entry names and the keys under which the index files them: the name up to its first zero byte,
// A-Z folded to a-z (no other byte folded), at most 24 bytes.

#include "engine/record.h"

#include <cstring>
#include <string>
#include <string_view>

namespace korvex::engine {

// The name stored in the record: its 24 bytes up to the first zero byte.
std::string recordName(const Record& record);
// Writes the first min(24, length) bytes of name into the record's field, zero bytes after it.
void storeName(Record& record, std::string_view name);
// The key of any name.
std::string nameKey(std::string_view name);
// The key of a record's name.
std::string recordKey(const Record& record);
// The name bytes of a record without a copy: up to the first zero byte, at most 24.
std::string_view recordNameView(const Record& record);

// A name that can become a file in a folder as it stands: not empty, not "." or "..", no folder
// separator and no control byte. Extraction writes only such names.
bool isPlainFileName(std::string_view name);
// The one rule for the names entries are given, on every system: a plain file name that holds no
// backslash either (it separates folders where the games run). Every command that stores a name
// refuses any other (error 123), and check reports any other an archive holds.
bool isPlainEntryName(std::string_view name);

// Whether the record's name is not empty, not "." or "..", and holds no control byte, '/' or '\\',
// by a test of its words: true exactly when isPlainEntryName holds for it on a system that refuses
// no other name (every one but Windows). For check, which asks it of every record.
bool plainEntryNameByBytes(const Record& record);

// The key as three little-endian words of zero-padded bytes, for the index. Because a name holds
// no zero byte, equal words mean equal keys.
struct PackedKey {
    std::uint64_t w[3];
    bool operator==(const PackedKey&) const = default;
};
PackedKey packedNameKey(std::string_view name);
PackedKey packedRecordKey(const Record& record);
// One key as a walk over every record looks for it: its words, and for each word the bytes that
// decide (the name's, then the zero byte that ends it). A record bears the key exactly when its
// words, folded, agree with the key's in those bytes: the name's bytes are not zero, so the
// record's name ends where the key's does. No zero-byte search per record.
struct KeyPattern {
    std::uint64_t key[3];
    std::uint64_t mask[3];
};
KeyPattern keyPattern(std::string_view name);
// A-Z folded to a-z in each byte of the word, every other byte as it is.
[[gnu::always_inline]] inline std::uint64_t foldKeyWord(std::uint64_t x) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHighs = 0x8080808080808080ull;
    const std::uint64_t low7 = x & ~kHighs;
    const std::uint64_t aboveZ = low7 + kOnes * (0x7F - 'Z');  // high bit: low7 > 'Z'
    const std::uint64_t atLeastA = low7 + kOnes * (0x80 - 'A'); // high bit: low7 >= 'A'
    const std::uint64_t upper = (atLeastA ^ aboveZ) & ~x & kHighs;
    return x ^ (upper >> 2);
}
[[gnu::always_inline]] inline bool bearsKey(const Record& record, const KeyPattern& p) {
    std::uint64_t w[3];
    std::memcpy(w, record.name, sizeof w);
    // Most records differ in the first word already.
    if (((foldKeyWord(w[0]) ^ p.key[0]) & p.mask[0]) != 0) return false;
    return (((foldKeyWord(w[1]) ^ p.key[1]) & p.mask[1]) | ((foldKeyWord(w[2]) ^ p.key[2]) & p.mask[2])) == 0;
}
// A hash that is equal for equal keys (and cheaper than forming the key).
std::uint64_t nameKeyHash(std::string_view name);
std::uint64_t recordKeyHash(const Record& record);

} // namespace korvex::engine
