#pragma once
// The user port on a terminal: boxes become text on standard error.

#include "app/user_port.h"

namespace korvex::cli {

class TerminalUserPort : public app::UserPort {
public:
    app::Button message(const std::string& text, app::Icon icon, app::Buttons buttons) override;
    bool browseForFolder(std::string& folder, const std::string& title) override;
    void setProgressMaximum(int maximum) override { maximum_ = maximum; }
    void setProgressPosition(int position) override { position_ = position; }
    int progressPosition() const override { return position_; }
    void processEvents() override {}

private:
    int maximum_ = 0;
    int position_ = 0;
};

} // namespace korvex::cli
