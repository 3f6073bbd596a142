#pragma once
// The terminal that korvex-cli talks to: whether a standard stream is one, reading one key from
// the user, and the width of the screen line.

#include <optional>

namespace korvex::platform {

enum class StandardStream { Input = 0, Output = 1, Error = 2 };

bool isTerminal(StandardStream stream);

// Whether a key can be read from the user: standard input when it is a terminal, otherwise the
// process's controlling terminal.
bool canReadKey();

// One key from that terminal, taken without waiting for Enter and without echo; the terminal's
// settings are restored before it returns. Ctrl+C arrives as the byte 3, not as a signal, so the
// terminal is never left in this mode. Nothing at the end of input or without a terminal.
std::optional<unsigned char> readKey();

// The width of the terminal on standard error in columns; 0 when it is not known.
int terminalColumns();

} // namespace korvex::platform
