#include "platform/memory.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstdint>

namespace korvex::platform {

// Mapped anew with its pages made at once, where the system can: faulting them in one by one as
// the read fills them costs several times more than the read. Large pages would cost less still,
// but where memory is lent by a host their first use can stall for far longer than they save.
void* allocateLarge(std::size_t bytes) noexcept {
    if (bytes == 0) return nullptr;
    const int saved = errno;
    int flags = MAP_PRIVATE | MAP_ANONYMOUS;
#ifdef MAP_POPULATE
    flags |= MAP_POPULATE;
#endif
    void* block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, flags, -1, 0);
    errno = saved;
    return block == MAP_FAILED ? nullptr : block;
}

void freeLarge(void* block, std::size_t bytes) noexcept {
    if (block == nullptr) return;
    const int saved = errno;
    ::munmap(block, bytes);
    errno = saved;
}

} // namespace korvex::platform
