#include "cli/terminal_port.h"

#include <gtest/gtest.h>

// Names in messages are escaped as list escapes them on a terminal.
TEST(TerminalPort, ControlBytesInNamesAreShownEscaped) {
    struct Row {
        std::string raw;
        std::string shown;
    };
    const std::vector<Row> rows = {
        {"car.dff", "car.dff"},
        {"имя.txd", "имя.txd"},
        {"a\nb", "a\\nb"},
        {"\t\r", "\\t\\r"},
        {"\x1b[2J", "\\033[2J"},
        {std::string("\x00\x01\x1f\x7f", 4), "\\000\\001\\037\\177"},
#ifdef _WIN32 // a folder separator there
        {"back\\slash", "back\\slash"},
#else
        {"back\\slash", "back\\\\slash"},
#endif
        {"a\xE2\x80\xAE" "fdp.exe", "a\\342\\200\\256fdp.exe"}, // U+202E
        {"a\xC2\x9B" "2J", "a\\302\\2332J"},                       // a C1 control
    };
    korvex::cli::TerminalUserPort port;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.shown);
        EXPECT_EQ(port.shown(row.raw), row.shown);
    }
}
