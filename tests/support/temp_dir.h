#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it: one for each
// test, and the working folder of a benchmark.

#include <filesystem>
#include <string>
#include <string_view>

namespace korvex::test {

// A UTF-8 path as std::filesystem takes it: a std::string would be read in the ANSI code page on
// Windows.
inline std::filesystem::path utf8Path(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

class TempDir {
public:
    // The folder's name starts with prefix.
    explicit TempDir(std::string_view prefix = "korvex-test");
    // The same inside the folder `parent` instead.
    TempDir(std::string_view prefix, const std::filesystem::path& parent);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

private:
    std::string path_;
};

} // namespace korvex::test
