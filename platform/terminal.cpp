/*
 * Builds a line from single bytes; `any` tells an empty line, returned as an empty string, from
 * the end of input, which returns nothing.
 */
#include "platform/terminal.h"

#include "platform/native_terminal.h"

namespace korvex::platform {

std::optional<std::string> readInputLine() {
    std::string line;
    bool any = false;
    while (const std::optional<char> c = native::readInputByte()) {
        any = true;
        if (*c == '\n') break;
        line += *c;
    }
    if (!any) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

} // namespace korvex::platform
