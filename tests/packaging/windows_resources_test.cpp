// The resources the Windows programs carry: their version, as Explorer's Properties show it, and
// their icon, as Explorer and the windows' title bars take it, read by the system's own calls.

#include "platform/windows/wide.h"

#include <windows.h>

#include <shellapi.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using korvex::platform::windows::narrow;
using korvex::platform::windows::widen;

// The resource calls load the program through path. file is the bare name: it labels failures and
// must equal the OriginalFilename string in the program's version resource.
struct Program {
    const char* path;
    const char* file;
};
const Program kPrograms[] = {
    {KORVEX_CLI_EXE, "korvex-cli.exe"},
#ifdef KORVEX_EXE
    {KORVEX_EXE, "korvex.exe"},
#endif
};

// Reads one string from the version block's table for US English in Unicode, and returns an empty
// string when the name is absent or its value has no length. For a string value the length counts
// UTF-16 units with the closing zero, so a five-character version comes back as 6 and length - 1
// drops the zero. Testing for zero first keeps that subtraction from wrapping around. The value
// points into the block, so it is copied out before returning.
std::string versionString(const std::vector<char>& block, const char* name) {
    void* value = nullptr;
    UINT length = 0;
    const std::wstring query = L"\\StringFileInfo\\040904b0\\" + widen(name);
    if (!VerQueryValueW(block.data(), query.c_str(), &value, &length) || length == 0) return {};
    return narrow(std::wstring(static_cast<const wchar_t*>(value), length - 1));
}

TEST(WindowsResources, EachProgramTellsItsVersion) {
    for (const Program& p : kPrograms) {
        SCOPED_TRACE(p.file);
        const std::wstring path = widen(p.path);
        const DWORD size = GetFileVersionInfoSizeW(path.c_str(), nullptr);
        // A size of zero means no version information could be found. The check stops the test
        // before an empty buffer is passed on.
        ASSERT_GT(size, 0u);
        std::vector<char> block(size);
        ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        // The root query yields a pointer into block, not an allocation: nothing is freed, and
        // block must outlive fixed.
        ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
        // Each half of the version packs two 16-bit numbers. A version 1.2.3 would give 0x00010002
        // here and 0x00030000 below, where the low word must be zero.
        EXPECT_EQ(fixed->dwFileVersionMS,
                  (DWORD{KORVEX_VERSION_MAJOR} << 16) | KORVEX_VERSION_MINOR);
        EXPECT_EQ(fixed->dwFileVersionLS, DWORD{KORVEX_VERSION_PATCH} << 16);
        EXPECT_EQ(versionString(block, "FileVersion"), KORVEX_VERSION);
        EXPECT_EQ(versionString(block, "ProductVersion"), KORVEX_VERSION);
        EXPECT_EQ(versionString(block, "ProductName"), "Korvex");
        EXPECT_EQ(versionString(block, "OriginalFilename"), p.file);
        EXPECT_NE(versionString(block, "FileDescription"), "");
        EXPECT_NE(versionString(block, "LegalCopyright").find("the Korvex developers"),
                  std::string::npos);
    }
}

TEST(WindowsResources, EachProgramHasTheIconInTheSizesWindowsShows) {
    for (const Program& p : kPrograms) {
        SCOPED_TRACE(p.file);
        const std::wstring path = widen(p.path);
        // What Explorer counts: the program's icons.
        EXPECT_EQ(ExtractIconExW(path.c_str(), -1, nullptr, nullptr, 0), 1u);
        // Mapped for its resources alone: none of the program's code runs.
        const HMODULE module =
            LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(module, nullptr);
        for (const int size : {16, 24, 32, 48, 256}) {
            SCOPED_TRACE(size);
            // The group's picture of exactly that size, decoded.
            const HRSRC group = FindResourceW(module, L"IDI_ICON1", RT_GROUP_ICON);
            ASSERT_NE(group, nullptr);
            // The locked pointer refers to the mapped module itself, so it needs no release of its
            // own but is valid only until FreeLibrary.
            const auto* directory = static_cast<BYTE*>(LockResource(LoadResource(module, group)));
            // The group holds only descriptions of its pictures. The lookup picks the entry for
            // the wanted size and returns the number of the RT_ICON resource with the actual bits,
            // or 0 on failure.
            const int id = LookupIconIdFromDirectoryEx(const_cast<BYTE*>(directory), TRUE, size,
                                                       size, LR_DEFAULTCOLOR);
            ASSERT_NE(id, 0);
            const HRSRC picture = FindResourceW(module, MAKEINTRESOURCEW(id), RT_ICON);
            ASSERT_NE(picture, nullptr);
            auto* bits = static_cast<BYTE*>(LockResource(LoadResource(module, picture)));
            const HICON icon = CreateIconFromResourceEx(bits, SizeofResource(module, picture), TRUE,
                                                        0x00030000, size, size, LR_DEFAULTCOLOR);
            ASSERT_NE(icon, nullptr);
            ICONINFO info{};
            // GetIconInfo creates copies of both bitmaps that the caller owns, which is why they
            // are deleted separately from the icon.
            ASSERT_TRUE(GetIconInfo(icon, &info));
            BITMAP bitmap{};
            GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
            EXPECT_EQ(bitmap.bmWidth, size);
            DeleteObject(info.hbmColor);
            DeleteObject(info.hbmMask);
            DestroyIcon(icon);
        }
        FreeLibrary(module);
    }
}

} // namespace
