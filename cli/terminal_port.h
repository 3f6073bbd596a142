#pragma once
// The user port on a terminal: boxes become text on standard error, questions are answered by a
// key on the terminal or by a line of standard input when that is a pipe or a file, and the
// progress bar is drawn on standard error when that is a terminal.

#include "commands/text.h"
#include "commands/user_port.h"

#include <cstdint>
#include <optional>
#include <string>

namespace korvex::cli {

struct TerminalAnswers {
    bool yes = false;       // every confirmation and replace question is answered Yes
    bool keepGoing = false; // a file that fails is skipped (Continue) instead of ending (Cancel)
    // The command has --keep-going, so the note after a failure that ends it names the option.
    bool offersKeepGoing = false;
    // The answer to extract's question whether to replace a file in the folder, its only question
    // with Yes, No and Cancel: Yes (--overwrite) or No (--skip-existing); none: asked as any other.
    std::optional<commands::Button> existingFile;
    // Standard input may carry the answers (it does when it is a pipe or a file); false when the
    // command has read a list from it.
    bool answersOnInput = true;
    std::string folder; // what the folder picker picks; empty: nothing is picked
};

// Where the answer to a question comes from when no option gives it.
enum class AnswerSource {
    Input,    // a line of standard input (a pipe or a file)
    Keyboard, // a key on the terminal that standard input is
    None,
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
    // Everything but a question that no option answers: those wait for a key or a line.
    bool answersAtOnce(commands::Buttons buttons) const override;

    // Where a question that no option answers would be answered from.
    AnswerSource answerSource() const;
    // A question came up that nothing could answer: no option, no terminal, no line of input.
    bool questionUnanswered() const { return unanswered_; }
    // A file failed and the port ended the command for the user (no --keep-going): the command
    // failed, nobody cancelled it.
    bool endedOnFailure() const { return endedOnFailure_; }
    // Writes a line of korvex-cli's own to standard error, clearing the progress bar first.
    void note(const std::string& line);

private:
    commands::Button ask(const std::string& text, commands::Buttons buttons);
    commands::Button askKey(const std::string& text, commands::Buttons buttons);
    commands::Button askLine(commands::Buttons buttons);
    commands::Button unanswered(const commands::texts::Text& why);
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
    bool endedOnFailure_ = false;
};

} // namespace korvex::cli
