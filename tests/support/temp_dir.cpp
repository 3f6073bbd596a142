#include "tests/support/temp_dir.h"

#include <chrono>
#include <random>
#include <stdexcept>
#include <thread>

namespace korvex::test {

namespace fs = std::filesystem;

TempDir::TempDir(std::string_view prefix) : TempDir(prefix, fs::temp_directory_path()) {}

TempDir::TempDir(std::string_view prefix, const fs::path& parent) {
    // A name nobody holds, taken by creating it: create_directory is false for one that exists.
    std::random_device entropy;
    std::uniform_int_distribution<unsigned> digit(0, 35);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = std::string(prefix) + "-";
        for (int i = 0; i < 8; ++i) name += "0123456789abcdefghijklmnopqrstuvwxyz"[digit(entropy)];
        const fs::path candidate = parent / name;
        std::error_code ec;
        if (fs::create_directory(candidate, ec)) {
            const std::u8string utf8 = candidate.u8string();
            path_.assign(utf8.begin(), utf8.end());
            return;
        }
    }
    throw std::runtime_error("no temporary folder could be created");
}

TempDir::~TempDir() {
    std::error_code ec;
    // Tests may leave read-only folders behind; make them removable first.
    for (auto it = fs::recursive_directory_iterator(utf8Path(path_), ec); !ec && it != fs::end(it);
         it.increment(ec))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    // On Windows a program that just ended may hold its files a moment longer (Wine's console
    // host, a virus scanner); give it that moment.
    for (int attempt = 0; attempt < 50; ++attempt) {
        ec.clear();
        fs::remove_all(utf8Path(path_), ec);
        if (!ec) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace korvex::test
