#include "engine/names.h"

#include "platform/path.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korvex::engine {

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighs = 0x8080808080808080ull;

[[gnu::always_inline]] inline std::uint64_t foldWord(std::uint64_t x) { return foldKeyWord(x); }

// Bytes of a word before its first zero byte, as a mask (all ones when it has none). The lowest
// flag of the zero-byte test is exact, which is all this needs. No branches: name lengths vary
// from record to record, and mispredictions would cost more than the work itself.
[[gnu::always_inline]] inline std::uint64_t bytesBeforeZero(std::uint64_t w, std::uint64_t& zeroFlags) {
    zeroFlags = (w - kOnes) & ~w & kHighs;
    return ((zeroFlags & (~zeroFlags + 1)) >> 7) - 1;
}

// Loads the 24 bytes as words with the bytes from the first zero byte on cleared.
[[gnu::always_inline]] inline void maskedWords(const unsigned char* bytes24, std::uint64_t (&w)[3]) {
    std::memcpy(w, bytes24, sizeof w);
    std::uint64_t z0, z1, z2;
    w[0] &= bytesBeforeZero(w[0], z0);
    w[1] &= bytesBeforeZero(w[1], z1) & (0 - static_cast<std::uint64_t>(z0 == 0));
    w[2] &= bytesBeforeZero(w[2], z2) & (0 - static_cast<std::uint64_t>((z0 | z1) == 0));
}

#if !defined(__SSE2__)
// The high bit of each byte of w that equals b (exact up to the first such byte; a byte after one
// may be flagged too, which a test for any such byte does not mind).
[[gnu::always_inline]] inline std::uint64_t bytesEqual(std::uint64_t w, unsigned char b) {
    const std::uint64_t x = w ^ (kOnes * b);
    return (x - kOnes) & ~x & kHighs;
}
#endif

// Setting bit 5 of every byte maps A-Z onto a-z as the key rule does (and merges a few other
// pairs, such as '@' and '`'), so equal keys always hash alike; the index compares exact keys only
// for the rare buckets whose hash matches.
[[gnu::always_inline]] inline std::uint64_t looseHash(const unsigned char* bytes24) {
    std::uint64_t w[3];
    maskedWords(bytes24, w);
    constexpr std::uint64_t kBit5 = kOnes * 0x20;
    std::uint64_t h = ((w[0] | kBit5) * 0x9E3779B97F4A7C15ull) ^ ((w[1] | kBit5) * 0xC2B2AE3D27D4EB4Full) ^
                      ((w[2] | kBit5) * 0xD6E8FEB86659FD93ull);
    // Mixed down as well: the products carry a name's differences only upwards, and the index
    // takes its buckets from the lowest bits, where names that differ in a digit would crowd.
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    return h ^ (h >> 32);
}

// Keeps the bytes before the first zero byte of the 24 and folds them; the rest become zero.
PackedKey packAndFold(const unsigned char* bytes24) {
    std::uint64_t w[3];
    maskedWords(bytes24, w);
    return PackedKey{{foldWord(w[0]), foldWord(w[1]), foldWord(w[2])}};
}

// A word at a time: a listing asks it of every record, and a call to search 24 bytes costs more
// than the search. The lowest flag of the zero-byte test is exact.
std::size_t nameLength(const char* field) {
    std::uint64_t w[3];
    std::memcpy(w, field, sizeof w);
    for (std::size_t i = 0; i < 3; ++i) {
        const std::uint64_t zeros = (w[i] - kOnes) & ~w[i] & kHighs;
        if (zeros != 0) return i * 8 + static_cast<std::size_t>(std::countr_zero(zeros)) / 8;
    }
    return kNameSize;
}

} // namespace

std::string recordName(const Record& record) {
    return std::string(record.name, nameLength(record.name));
}

void storeName(Record& record, std::string_view name) {
    std::memset(record.name, 0, kNameSize);
    std::memcpy(record.name, name.data(), std::min(name.size(), kNameSize));
}

std::string nameKey(std::string_view name) {
    const std::size_t z = name.find('\0');
    if (z != std::string_view::npos) name = name.substr(0, z);
    std::string key(name.substr(0, kNameSize));
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return key;
}

std::string recordKey(const Record& record) { return nameKey(recordName(record)); }

std::string_view recordNameView(const Record& record) {
    return std::string_view(record.name, nameLength(record.name));
}

bool isPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (const char c : name) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) return false;
        if (c == '/' || platform::isFolderSeparator(c)) return false;
    }
    // And the file name it becomes must be one the system can hold as it stands (on Windows no
    // device name, no trailing dot, none of * ? " < > |).
    return platform::systemAcceptsFileName(platform::fileNameForEntry(name));
}

bool isPlainEntryName(std::string_view name) {
    return isPlainFileName(name) && name.find('\\') == std::string_view::npos;
}

#if defined(__SSE2__)
// Sixteen bytes at a time: the name's 24 as two overlapping loads (bytes 0-15 and 8-23), a mask bit
// for each byte that ends it (zero) or is refused in it (below 0x20, DEL, '/', '\\').
bool plainEntryNameByBytes(const Record& record) {
    const auto* const name = reinterpret_cast<const __m128i*>(record.name);
    const __m128i low = _mm_loadu_si128(name);
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(record.name + 8));
    const auto refused = [](__m128i v) {
        const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v); // v <= 0x1F
        return _mm_or_si128(_mm_or_si128(control, _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F))),
                            _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('/')),
                                         _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))));
    };
    const __m128i zero = _mm_setzero_si128();
    const auto bits = [](__m128i v) { return static_cast<std::uint32_t>(_mm_movemask_epi8(v)); };
    const std::uint32_t zeros = bits(_mm_cmpeq_epi8(low, zero)) | bits(_mm_cmpeq_epi8(high, zero)) << 8;
    const auto length = static_cast<unsigned>(std::countr_zero(zeros | 1u << kNameSize));
    // Zero bytes count as refused too, but none lies before the name's end.
    const std::uint32_t bad = bits(refused(low)) | bits(refused(high)) << 8;
    if ((bad & ((1u << length) - 1)) != 0 || length == 0) return false;
    return !(record.name[0] == '.' && (length == 1 || (length == 2 && record.name[1] == '.')));
}
#else
bool plainEntryNameByBytes(const Record& record) {
    std::uint64_t w[3];
    std::memcpy(w, record.name, sizeof w);
    std::uint64_t z[3];
    const std::uint64_t inName[3] = {
        bytesBeforeZero(w[0], z[0]) & kHighs,
        bytesBeforeZero(w[1], z[1]) & kHighs & (0 - static_cast<std::uint64_t>(z[0] == 0)),
        bytesBeforeZero(w[2], z[2]) & kHighs & (0 - static_cast<std::uint64_t>((z[0] | z[1]) == 0)),
    };
    std::uint64_t bad = 0;
    for (int i = 0; i < 3; ++i) {
        // A byte below 0x20 (as exact as bytesEqual), DEL, '/' or '\\', among the name's bytes.
        const std::uint64_t control = (w[i] - kOnes * 0x20) & ~w[i] & kHighs;
        bad |= (control | bytesEqual(w[i], 0x7F) | bytesEqual(w[i], '/') | bytesEqual(w[i], '\\')) &
               inName[i];
    }
    if (bad != 0) return false;
    const std::uint64_t first = w[0] & (inName[0] >> 7) * 0xFF;
    return first != 0 && first != '.' && first != 0x2E2E; // not empty, ".", ".."
}
#endif

PackedKey packedNameKey(std::string_view name) {
    unsigned char bytes[kNameSize] = {};
    std::memcpy(bytes, name.data(), std::min(name.size(), kNameSize));
    return packAndFold(bytes);
}

KeyPattern keyPattern(std::string_view name) {
    const std::size_t z = name.find('\0');
    if (z != std::string_view::npos) name = name.substr(0, z);
    const std::size_t length = std::min(name.size(), kNameSize);
    const PackedKey key = packedNameKey(name);
    KeyPattern p{};
    for (std::size_t i = 0; i < 3; ++i) {
        p.key[i] = key.w[i];
        // The bytes of this word up to and including the one that ends the name (none past a
        // name of 24 bytes, which ends with its field).
        const std::size_t decide = std::min<std::size_t>(8, length + 1 > 8 * i ? length + 1 - 8 * i : 0);
        p.mask[i] = decide >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * decide)) - 1;
    }
    return p;
}

std::uint64_t nameKeyHash(std::string_view name) {
    unsigned char bytes[kNameSize] = {};
    std::memcpy(bytes, name.data(), std::min(name.size(), kNameSize));
    return looseHash(bytes);
}

std::uint64_t recordKeyHash(const Record& record) {
    return looseHash(reinterpret_cast<const unsigned char*>(record.name));
}

PackedKey packedRecordKey(const Record& record) {
    return packAndFold(reinterpret_cast<const unsigned char*>(record.name));
}

} // namespace korvex::engine
