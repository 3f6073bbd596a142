#pragma once
// Large blocks of memory that are filled at once (a directory read whole): made ready in one
// request where the system can, so that filling one does not fault its pages in one at a time
// (for a 32 MiB directory, most of the time its reading takes).

#include <cstddef>

namespace korvex::platform {

// Below this, an ordinary allocation.
inline constexpr std::size_t kLargeBlock = std::size_t{4} << 20;

// A block of `bytes` bytes, uninitialised, aligned for any type; null when memory runs out. Freed
// by freeLarge with the same size.
void* allocateLarge(std::size_t bytes) noexcept;
void freeLarge(void* block, std::size_t bytes) noexcept;

} // namespace korvex::platform
