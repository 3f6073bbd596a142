#pragma once
// What an entry holds, told by its content: the file kinds the readers know.

#include "formats/bytes.h"

#include <cstdint>
#include <string_view>

namespace korvex::formats {

enum class Kind : std::uint8_t { Unknown, TextureDictionary, Model, Collision };

Kind sniff(Bytes bytes);
// "txd", "dff", "col", "unknown".
std::string_view kindName(Kind kind);

} // namespace korvex::formats
