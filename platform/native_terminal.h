#pragma once
// What the terminal services of platform/terminal.cpp ask of the system, one implementation per
// system (posix/terminal.cpp, windows/terminal.cpp). Internal to the platform layer.

#include <optional>

namespace korvex::platform::native {

// The next byte of standard input; nothing at its end or on an error. One byte a call, so that
// an answer read takes nothing from what follows it on the stream.
std::optional<char> readInputByte();

} // namespace korvex::platform::native
