/*
 * Answers questions about the standard streams and moves bytes through them or the controlling
 * terminal. Key reading and its probe share openKeyboard, which tells them whether they hold a
 * descriptor to close. Input is read straight from the descriptor, outside stdio's buffer, so
 * reading a byte and then the rest loses nothing in between.
 */
#include "platform/terminal.h"

#include "platform/native_terminal.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace korvex::platform {

namespace {

// Standard input when it is a terminal, else a new descriptor on the controlling terminal (the
// caller closes it); -1 when there is none.
int openKeyboard(bool& opened) {
    opened = false;
    if (::isatty(STDIN_FILENO) == 1) return STDIN_FILENO;
    const int fd = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    opened = true;
    return fd;
}

} // namespace

// The enumerators equal the descriptor numbers 0, 1 and 2, so the cast is enough.
bool isTerminal(StandardStream stream) { return ::isatty(static_cast<int>(stream)) == 1; }

bool writesWithoutWaiting(StandardStream stream) {
    struct stat st {};
    if (::fstat(static_cast<int>(stream), &st) != 0) return false;
    return S_ISREG(st.st_mode) || (S_ISCHR(st.st_mode) && !isTerminal(stream));
}

bool canReadKey() {
    bool opened = false;
    const int fd = openKeyboard(opened);
    if (opened) ::close(fd);
    return fd >= 0;
}

std::optional<unsigned char> readKey() {
    bool opened = false;
    const int fd = openKeyboard(opened);
    if (fd < 0) return std::nullopt;
    std::optional<unsigned char> key;
    termios saved{};
    const bool raw = ::tcgetattr(fd, &saved) == 0;
    // The mode is changed only when the old settings were read, as they could not be restored
    // otherwise; the key is read either way.
    if (raw) {
        termios t = saved;
        t.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG));
        // With ICANON off, these two make read wait without a time limit until one byte is there.
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        ::tcsetattr(fd, TCSANOW, &t);
    }
    unsigned char c = 0;
    ssize_t n;
    do {
        n = ::read(fd, &c, 1);
    } while (n < 0 && errno == EINTR);
    // End of input (0) and an error (-1) leave the key empty but still reach the restoring below.
    // A key that sends several bytes gives only its first.
    if (n == 1) key = c;
    if (raw) ::tcsetattr(fd, TCSANOW, &saved);
    if (opened) ::close(fd);
    return key;
}

InputKind standardInputKind() {
    if (::isatty(STDIN_FILENO) == 1) return InputKind::Terminal;
    struct stat st {};
    if (::fstat(STDIN_FILENO, &st) != 0) return InputKind::Nothing;
    if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISREG(st.st_mode))
        return InputKind::Stream;
    return InputKind::Nothing;
}

bool readAllInput(std::string& out) {
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // What was read before the error stays in `out`, which is appended to and not cleared.
        if (n < 0) return false;
        if (n == 0) return true;
        out.append(buffer, static_cast<std::size_t>(n));
    }
}

bool writeToTerminal(std::string_view utf8) {
    const int fd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = true;
    while (!utf8.empty()) {
        const ssize_t n = ::write(fd, utf8.data(), utf8.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        // A write may take only a part: 3 bytes of 10 leave 7 for the next round.
        utf8.remove_prefix(static_cast<std::size_t>(n));
    }
    ::close(fd);
    return ok;
}

int terminalColumns() {
    winsize w{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &w) != 0) return 0;
    return w.ws_col;
}

void writeText(StandardStream stream, std::string_view utf8) {
    // Anything but Output goes to stderr, Input included.
    std::FILE* f = stream == StandardStream::Output ? stdout : stderr;
    std::fwrite(utf8.data(), 1, utf8.size(), f);
    std::fflush(f);
}

void useBinaryStandardStreams() {}

std::vector<std::string> commandLineArguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

namespace native {

std::optional<char> readInputByte() {
    for (;;) {
        char c = 0;
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        // An error ends the input just as its real end does.
        if (n != 1) return std::nullopt;
        return c;
    }
}

} // namespace native

} // namespace korvex::platform
