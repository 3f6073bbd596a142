#pragma once
// The user port on a terminal: boxes become text on standard error, questions are answered by a
// key, and the progress bar is drawn on standard error when that is a terminal.

#include "commands/user_port.h"

#include <cstdint>
#include <string>

namespace korvex::cli {

struct TerminalAnswers {
    bool yes = false;       // every confirmation and replace question is answered Yes
    bool keepGoing = false; // a file that fails is skipped (Continue) instead of ending (Cancel)
    std::string folder;     // what the folder picker picks; empty: nothing is picked
};

class TerminalUserPort : public commands::UserPort {
public:
    TerminalUserPort();
    explicit TerminalUserPort(TerminalAnswers answers);
    ~TerminalUserPort() override;
    TerminalUserPort(const TerminalUserPort&) = delete;
    TerminalUserPort& operator=(const TerminalUserPort&) = delete;

    commands::Button message(const std::string& text, commands::Icon icon,
                             commands::Buttons buttons) override;
    bool browseForFolder(std::string& folder, const std::string& title) override;
    void setProgressMaximum(int maximum) override;
    void setProgressPosition(int position) override;
    int progressPosition() const override { return position_; }
    void processEvents() override {}
    // Everything but a question without --yes: those are asked on the terminal and wait for a key.
    bool answersAtOnce(commands::Buttons buttons) const override;

    // A question came up with no terminal to ask it on and without --yes.
    bool questionUnanswered() const { return unanswered_; }
    // Writes a line of korvex-cli's own to standard error, clearing the progress bar first.
    void note(const std::string& line);

private:
    commands::Button ask(commands::Buttons buttons);
    void write(const std::string& text);
    void drawBar();
    void clearBar();

    TerminalAnswers answers_;
    bool barWanted_ = false;   // standard error is a terminal
    bool barShown_ = false;
    int maximum_ = 0;
    int position_ = 0;
    std::uint64_t lastDraw_ = 0;
    bool unanswered_ = false;
};

} // namespace korvex::cli
