#include "platform/terminal.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/ioctl.h>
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

bool isTerminal(StandardStream stream) { return ::isatty(static_cast<int>(stream)) == 1; }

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
    if (raw) {
        termios t = saved;
        t.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG));
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        ::tcsetattr(fd, TCSANOW, &t);
    }
    unsigned char c = 0;
    ssize_t n;
    do {
        n = ::read(fd, &c, 1);
    } while (n < 0 && errno == EINTR);
    if (n == 1) key = c;
    if (raw) ::tcsetattr(fd, TCSANOW, &saved);
    if (opened) ::close(fd);
    return key;
}

int terminalColumns() {
    winsize w{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &w) != 0) return 0;
    return w.ws_col;
}

void writeText(StandardStream stream, std::string_view utf8) {
    std::FILE* f = stream == StandardStream::Output ? stdout : stderr;
    std::fwrite(utf8.data(), 1, utf8.size(), f);
    std::fflush(f);
}

void useBinaryStandardStreams() {}

std::vector<std::string> commandLineArguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

} // namespace korvex::platform
