#include "cli/terminal_port.h"

#include <cstdio>

namespace korvex::cli {

app::Button TerminalUserPort::message(const std::string& text, app::Icon, app::Buttons buttons) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
    switch (buttons) {
    case app::Buttons::Ok: return app::Button::Ok;
    case app::Buttons::YesNo:
    case app::Buttons::YesNoCancel: return app::Button::No;
    case app::Buttons::CancelTryContinue: return app::Button::Cancel;
    }
    return app::Button::Closed;
}

bool TerminalUserPort::browseForFolder(std::string&, const std::string&) { return false; }

} // namespace korvex::cli
