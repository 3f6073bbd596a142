#include "engine/names.h"

#include <algorithm>
#include <cstring>

namespace korvex::engine {

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighs = 0x8080808080808080ull;

// Folds the bytes A-Z of a word to a-z, leaving every other byte as it is.
std::uint64_t foldWord(std::uint64_t x) {
    const std::uint64_t low7 = x & ~kHighs;
    const std::uint64_t aboveZ = low7 + kOnes * (0x7F - 'Z');  // high bit: low7 > 'Z'
    const std::uint64_t atLeastA = low7 + kOnes * (0x80 - 'A'); // high bit: low7 >= 'A'
    const std::uint64_t upper = (atLeastA ^ aboveZ) & ~x & kHighs;
    return x ^ (upper >> 2);
}

// Keeps the bytes of the words before the first zero byte; the rest become zero.
PackedKey packAndFold(const unsigned char* bytes24) {
    PackedKey k;
    std::memcpy(k.w, bytes24, sizeof k.w);
    bool ended = false;
    for (auto& w : k.w) {
        if (ended) {
            w = 0;
            continue;
        }
        const std::uint64_t zero = (w - kOnes) & ~w & kHighs; // lowest set bit is exact
        if (zero != 0) {
            const int keep = std::countr_zero(zero) / 8;
            w = keep == 0 ? 0 : (w & (~0ull >> (64 - 8 * keep)));
            ended = true;
        }
        w = foldWord(w);
    }
    return k;
}

std::size_t nameLength(const char* field) {
    const void* z = std::memchr(field, 0, kNameSize);
    return z == nullptr ? kNameSize : static_cast<std::size_t>(static_cast<const char*>(z) - field);
}

} // namespace

std::string itemName(const ImgItem& item) { return std::string(item.name, nameLength(item.name)); }

void storeName(ImgItem& item, std::string_view name) {
    std::memset(item.name, 0, kNameSize);
    std::memcpy(item.name, name.data(), std::min(name.size(), kNameSize));
}

std::string nameKey(std::string_view name) {
    const std::size_t z = name.find('\0');
    if (z != std::string_view::npos) name = name.substr(0, z);
    std::string key(name.substr(0, kNameSize));
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return key;
}

std::string itemKey(const ImgItem& item) { return nameKey(itemName(item)); }

PackedKey packedNameKey(std::string_view name) {
    unsigned char bytes[kNameSize] = {};
    std::memcpy(bytes, name.data(), std::min(name.size(), kNameSize));
    return packAndFold(bytes);
}

PackedKey packedItemKey(const ImgItem& item) {
    return packAndFold(reinterpret_cast<const unsigned char*>(item.name));
}

} // namespace korvex::engine
