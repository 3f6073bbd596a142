#pragma once
// A bound on the length of every file the test process writes, for the life of the object: a test
// of something that must not write past a file's end then fails at the bound instead of filling
// the disk. On POSIX systems a write past it fails with error 223 (the file size limit, with
// SIGXFSZ ignored so that the process goes on); elsewhere nothing is bounded and holds() is false.

#include <cstdint>

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#endif

namespace korvex::test {

class FileSizeCap {
public:
    explicit FileSizeCap(std::uint64_t bytes) {
#ifndef _WIN32
        if (::getrlimit(RLIMIT_FSIZE, &old_) != 0) return;
        rlimit capped = old_;
        capped.rlim_cur = static_cast<rlim_t>(bytes);
        if (old_.rlim_max != RLIM_INFINITY && capped.rlim_cur > old_.rlim_max)
            capped.rlim_cur = old_.rlim_max;
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        holds_ = ::setrlimit(RLIMIT_FSIZE, &capped) == 0;
#else
        (void)bytes;
#endif
    }
    ~FileSizeCap() {
#ifndef _WIN32
        if (holds_) ::setrlimit(RLIMIT_FSIZE, &old_);
        if (oldHandler_ != SIG_ERR) std::signal(SIGXFSZ, oldHandler_);
#endif
    }
    FileSizeCap(const FileSizeCap&) = delete;
    FileSizeCap& operator=(const FileSizeCap&) = delete;

    bool holds() const {
        return holds_;
    }

private:
    bool holds_ = false;
#ifndef _WIN32
    rlimit old_{};
    void (*oldHandler_)(int) = SIG_ERR;
#endif
};

} // namespace korvex::test
