// What only the Windows side of the platform layer does.

#include "platform/error.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/windows/wide.h"
#include "tests/support/archive_builder.h"

#include <windows.h>

#include <gtest/gtest.h>
#include <shellapi.h>

using namespace korvex::platform;

TEST(WindowsCommandLine, EveryArgumentArrivesUnchanged) {
    const std::vector<std::string> argv = {
        "C:\\Program Files\\korvex-cli.exe",
        "plain",
        "two words",
        "",
        "say \"hi\"",
        "back\\slash",
        "trailing\\",
        "trailing space\\",
        "\\\\\"",
        "tab\there",
        "мир ünï",
    };
    int count = 0;
    wchar_t** parsed = CommandLineToArgvW(windows::commandLine(argv).c_str(), &count);
    ASSERT_NE(parsed, nullptr);
    std::vector<std::string> back;
    for (int i = 0; i < count; ++i) back.push_back(windows::narrow(parsed[i]));
    LocalFree(parsed);
    EXPECT_EQ(back, argv);
}

TEST(WindowsFileNames, WhatWindowsCannotHoldIsRefused) {
    for (const char* ok : {"car.dff", "console.txd", "com0.dff", "COM10", "lpt.txd",
                           ".hidden", "a b.dff", "nulled"})
        EXPECT_TRUE(systemAcceptsFileName(ok)) << ok;
    for (const char* bad : {"a\\b", "c:d", "a*", "what?", "say\"", "<x>", "a|b", "dot.", "blank ",
                            "CON", "con.dff", "con.dff.txd", "Nul.txd", "aux", "PRN.x.y", "COM1", "com9.dff",
                            "LPT3.txd", "con .dff"})
        EXPECT_FALSE(systemAcceptsFileName(bad)) << bad;
}

TEST(WindowsFileNames, EntryNamesGoThroughTheAnsiCodePage) {
    // Every byte of the code page that stands for a character comes back as it went.
    std::string all;
    for (int b = 0x20; b < 0x100; ++b) {
        const char c = static_cast<char>(b);
        wchar_t w = 0;
        if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, &c, 1, &w, 1) == 1 && w != L'?' &&
            systemAcceptsFileName(std::string(1, c)))
            all += c;
    }
    ASSERT_GT(all.size(), 100u);
    EXPECT_EQ(entryNameForFile(fileNameForEntry(all)), all);
    EXPECT_EQ(fileNameForEntry("car.dff"), "car.dff");
    if (GetACP() == 1252) {
        EXPECT_EQ(fileNameForEntry("W\xE4gen.dff"), "Wägen.dff");
    }
    if (GetACP() == 1251) {
        EXPECT_EQ(fileNameForEntry("\xEC\xE8\xF0.txd"), "мир.txd");
    }
    // A character the code page lacks is never replaced by a look-alike.
    EXPECT_EQ(entryNameForFile("\xE2\x98\x83.dff"), "?.dff"); // U+2603 SNOWMAN
}

// A file name becomes an entry name only when the code page holds it exactly: otherwise two files
// would meet in one entry of '?'s.
TEST(WindowsFileNames, ANameTheCodePageLacksCharactersForIsNotExact) {
    const struct {
        const char* name;
        bool in1251, in1252;
    } rows[] = {
        {"car.dff", true, true},
        {"Wägen.dff", false, true},
        {"машина.txd", true, false},
        {"€uro.txd", true, true},     // both have the euro sign, at 0x88 and 0x80
        {"\xC4\x80.dff", false, false}, // U+0100, A with macron: best fit would make it "A"
        {"\xE2\x98\x83.dff", false, false}, // U+2603 SNOWMAN
        {"Ωμέγα.txd", false, false},
    };
    const UINT codePage = GetACP();
    if (codePage != 1251 && codePage != 1252)
        GTEST_SKIP() << "no column for code page " << codePage;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const bool held = codePage == 1251 ? row.in1251 : row.in1252;
        setLastError(0);
        EXPECT_EQ(entryNameIsExact(row.name), held);
        if (held) {
            EXPECT_EQ(fileNameForEntry(entryNameForFile(row.name)), row.name);
        } else {
            EXPECT_EQ(lastError(), 123u);
            const std::string said = lastErrorText();
            const std::string codePageSaid = "code page (" + std::to_string(codePage) + ")";
            const std::string stored = fileNameForEntry(entryNameForFile(row.name));
            EXPECT_NE(said.find(codePageSaid), std::string::npos) << said;
            EXPECT_NE(said.find("\"" + stored + "\""), std::string::npos) << said;
        }
    }
}

TEST(WindowsProcesses, ChainsRunInTurnWithTheEnvironmentOfTheCall) {
    korvex::test::TempDir tmp;
    std::string log = tmp.file("log");
    for (char& c : log)
        if (c == '/') c = '\\'; // cmd reads '/' as the start of a switch
    // The first chain takes a second before it writes, so a second chain that did not wait for
    // its turn would write first.
    ASSERT_TRUE(startDetachedInTurn({
        {"cmd", "/d", "/c", "ping -n 2 127.0.0.1 >NUL & echo a>>" + log},
    }));
    SetEnvironmentVariableW(L"KORVEX_CHAIN_TEST", L"at the call");
    ASSERT_TRUE(startDetachedInTurn({
        {"no-such-program-korvex"},
        {"cmd", "/d", "/c", "echo %KORVEX_CHAIN_TEST%>>" + log},
    }));
    SetEnvironmentVariableW(L"KORVEX_CHAIN_TEST", L"later");
    const std::string want = "a\r\nat the call\r\n";
    std::string got;
    for (int i = 0; i < 1500 && got != want; ++i) { // background work is waited for with a bound
        Sleep(20);
        got = fileExists(log) ? korvex::test::readFile(log) : "";
    }
    EXPECT_EQ(got, want);
    SetEnvironmentVariableW(L"KORVEX_CHAIN_TEST", nullptr);
}
