#pragma once
// Entry names and the keys under which the index files them: the name up to its first zero byte,
// A-Z folded to a-z (no other byte folded), at most 24 bytes.

#include "engine/record.h"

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
// A hash that is equal for equal keys (and cheaper than forming the key).
std::uint64_t nameKeyHash(std::string_view name);
std::uint64_t recordKeyHash(const Record& record);

} // namespace korvex::engine
