#include "cli/terminal_port.h"

#include <gtest/gtest.h>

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
        {"\x1b[2J", "\\x1b[2J"},
        {std::string("\x00\x01\x1f\x7f", 4), "\\x00\\x01\\x1f\\x7f"},
        {"back\\slash", "back\\slash"},
    };
    korvex::cli::TerminalUserPort port;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.shown);
        EXPECT_EQ(korvex::cli::escapeControlBytes(row.raw), row.shown);
        EXPECT_EQ(port.shown(row.raw), row.shown);
    }
}
