#pragma once
// The window colour of the settings file: 0x00BBGGRR for a plain colour, or the top bit set and a
// system colour's index in the low byte. System colours become the nearest role of the palette.

#include <QColor>
#include <QPalette>

#include <cstdint>

namespace korvex::window {

QColor windowColour(std::int32_t value, const QPalette& palette);

} // namespace korvex::window
