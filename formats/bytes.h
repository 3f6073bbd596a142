#pragma once
// The readers' view of a file: its bytes in memory, read through a cursor that cannot pass their
// end. These bytes come from anyone's mod, so every read is checked against what is there first,
// and a count is trusted only as far as the bytes can hold that many elements.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

namespace korvex::formats {

using Bytes = std::span<const std::uint8_t>;

inline std::uint16_t le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
inline std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
inline float leFloat(const std::uint8_t* p) {
    const std::uint32_t bits = le32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// The bytes up to the first zero byte, at most `cap` of them: names in fixed fields, and strings
// whose stored length is anyone's guess.
inline std::string cString(Bytes field, std::size_t cap) {
    std::size_t n = 0;
    while (n < field.size() && n < cap && field[n] != 0)
        ++n;
    return std::string(reinterpret_cast<const char*>(field.data()), n);
}

// Reads little-endian numbers in order. A read that would pass the end reads nothing, returns
// false and leaves the cursor where it was.
class Cursor {
public:
    // `base`: where bytes[0] lies in the file, so that positions can be told in the file's terms.
    explicit Cursor(Bytes bytes, std::uint64_t base = 0) : bytes_(bytes), base_(base) {}

    std::size_t position() const { return pos_; }
    std::uint64_t filePosition() const { return base_ + pos_; }
    std::size_t remaining() const { return bytes_.size() - pos_; }
    bool atEnd() const { return pos_ == bytes_.size(); }

    // Whether `count` elements of `size` bytes each are there, without overflowing on the way.
    bool holds(std::uint64_t count, std::uint64_t size) const {
        return size == 0 || count <= remaining() / size;
    }

    bool u8(std::uint8_t& v) {
        if (remaining() < 1) return false;
        v = bytes_[pos_++];
        return true;
    }
    bool u16(std::uint16_t& v) {
        if (remaining() < 2) return false;
        v = le16(bytes_.data() + pos_);
        pos_ += 2;
        return true;
    }
    bool u32(std::uint32_t& v) {
        if (remaining() < 4) return false;
        v = le32(bytes_.data() + pos_);
        pos_ += 4;
        return true;
    }
    bool i32(std::int32_t& v) {
        std::uint32_t u;
        if (!u32(u)) return false;
        v = static_cast<std::int32_t>(u);
        return true;
    }
    bool f32(float& v) {
        if (remaining() < 4) return false;
        v = leFloat(bytes_.data() + pos_);
        pos_ += 4;
        return true;
    }
    bool take(std::uint64_t n, Bytes& out) {
        if (n > remaining()) return false;
        out = bytes_.subspan(pos_, static_cast<std::size_t>(n));
        pos_ += static_cast<std::size_t>(n);
        return true;
    }
    bool skip(std::uint64_t n) {
        if (n > remaining()) return false;
        pos_ += static_cast<std::size_t>(n);
        return true;
    }

private:
    Bytes bytes_;
    std::uint64_t base_;
    std::size_t pos_ = 0;
};

} // namespace korvex::formats
