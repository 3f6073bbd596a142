#include "platform/memory.h"

#include <cstdlib>

namespace korvex::platform {

// Large pages need a privilege users do not have: an ordinary allocation.
void* allocateLarge(std::size_t bytes) noexcept { return bytes == 0 ? nullptr : std::malloc(bytes); }

void freeLarge(void* block, std::size_t) noexcept { std::free(block); }

} // namespace korvex::platform
