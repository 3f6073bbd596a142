#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it: one for each
// test, and the working folder of a benchmark.

#include <string>
#include <string_view>

namespace korvex::test {

class TempDir {
public:
    // The folder's name starts with prefix.
    explicit TempDir(std::string_view prefix = "korvex-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

private:
    std::string path_;
};

} // namespace korvex::test
