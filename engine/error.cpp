/*
 * Captures the thread's last error as a value; a refusal sets that error first, then takes the
 * same path.
 */
#include "engine/error.h"

#include "platform/error.h"

#include <cstdio>

namespace korvex::engine {

std::string Error::text() const {
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "Error %d: ", static_cast<int>(code));
    return prefix + sentence;
}

Error Error::last(std::string path, ErrorFile file) {
    // Braced initialisers run left to right, so the code is read before systemMessage is called.
    return Error{platform::lastError(), std::move(path), file, platform::systemMessage()};
}

Error Error::refusal(std::uint32_t code, std::string path, ErrorFile file) {
    platform::setLastError(code);
    return last(std::move(path), file);
}

} // namespace korvex::engine
