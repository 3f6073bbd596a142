#include "cli/terminal_port.h"

#include "cli/cli_texts.h"
#include "platform/fs.h"
#include "platform/terminal.h"

#include <algorithm>
#include <cstdio>

namespace korvex::cli {

using commands::Button;
using commands::Buttons;

TerminalUserPort::TerminalUserPort() : TerminalUserPort(TerminalAnswers{}) {}

TerminalUserPort::TerminalUserPort(TerminalAnswers answers) : answers_(std::move(answers)) {
    barWanted_ = platform::isTerminal(platform::StandardStream::Error);
}

TerminalUserPort::~TerminalUserPort() { clearBar(); }

void TerminalUserPort::write(const std::string& text) {
    clearBar();
    platform::writeText(platform::StandardStream::Error, text);
}

void TerminalUserPort::note(const std::string& line) { write(line + "\n"); }

Button TerminalUserPort::message(const std::string& text, commands::Icon, Buttons buttons) {
    write(text + "\n");
    switch (buttons) {
    case Buttons::Ok: return Button::Ok;
    case Buttons::CancelTryContinue:
        if (answers_.keepGoing) {
            write(texts::note(texts::kAnsweredContinue) + "\n\n");
            return Button::Continue;
        }
        endedOnFailure_ = true;
        write(
            texts::note(answers_.offersKeepGoing ? texts::kAnsweredCancel : texts::kAnsweredStop) +
            "\n\n");
        return Button::Cancel;
    case Buttons::YesNo:
    case Buttons::YesNoCancel:
        if (buttons == Buttons::YesNoCancel && answers_.existingFile) {
            const bool yes = *answers_.existingFile == Button::Yes;
            write(texts::note(yes ? texts::kAnsweredOverwrite : texts::kAnsweredSkipExisting) +
                  "\n\n");
            return *answers_.existingFile;
        }
        if (answers_.yes) {
            write(texts::note(texts::kAnsweredYes) + "\n\n");
            return Button::Yes;
        }
        return ask(text, buttons);
    }
    return Button::Closed;
}

bool TerminalUserPort::answersAtOnce(Buttons buttons) const {
    if (buttons != Buttons::YesNo && buttons != Buttons::YesNoCancel) return true;
    return answers_.yes || (buttons == Buttons::YesNoCancel && answers_.existingFile);
}

AnswerSource TerminalUserPort::answerSource() const {
    // A pipe or a file given as standard input is taken at its word (`yes y | korvex-cli ...`),
    // unless the command read its list from it; a terminal answers by a key, whatever standard
    // error goes to. Standard input from the null device (`</dev/null`) answers nothing, and
    // neither does the terminal behind it: that is how a script says it is not there to answer.
    switch (platform::standardInputKind()) {
    case platform::InputKind::Stream:
        return answers_.answersOnInput ? AnswerSource::Input : AnswerSource::None;
    case platform::InputKind::Terminal:
        return platform::canReadKey() ? AnswerSource::Keyboard : AnswerSource::None;
    case platform::InputKind::Nothing:
        break;
    }
    return AnswerSource::None;
}

Button TerminalUserPort::ask(const std::string& text, Buttons buttons) {
    switch (answerSource()) {
    case AnswerSource::Input:
        return askLine(buttons);
    case AnswerSource::Keyboard:
        return askKey(text, buttons);
    case AnswerSource::None:
        break;
    }
    return unanswered(buttons == Buttons::YesNoCancel ? texts::kNoTerminalExisting
                                                      : texts::kNoTerminal);
}

Button TerminalUserPort::unanswered(const texts::Text& why) {
    unanswered_ = true;
    write(texts::note(why) + "\n");
    return Button::Closed;
}

namespace {

const texts::Text& buttonName(Button answer) {
    return answer == Button::Yes ? texts::kYes : answer == Button::No ? texts::kNo : texts::kCancel;
}

// The answer a key or the first letter of a line stands for; nothing for any other.
std::optional<Button> answerFor(unsigned char key, bool withCancel) {
    if (key == 'y' || key == 'Y') return Button::Yes;
    if (key == 'n' || key == 'N') return Button::No;
    if (withCancel && (key == 'c' || key == 'C')) return Button::Cancel;
    return std::nullopt;
}

} // namespace

Button TerminalUserPort::askKey(const std::string& text, Buttons buttons) {
    const bool withCancel = buttons == Buttons::YesNoCancel;
    const std::string prompt = texts::note(withCancel ? texts::kAskYesNoCancel : texts::kAskYesNo);
    write(prompt);
    // Standard error goes elsewhere (a log): the question is shown where the key is pressed.
    const bool elsewhere = !platform::isTerminal(platform::StandardStream::Error);
    if (elsewhere) platform::writeToTerminal(text + "\n" + prompt);
    Button answer = Button::Closed;
    for (;;) {
        const auto key = platform::readKey();
        if (!key || *key == 3 || *key == 4 || *key == 27)
            break; // end of input, Ctrl+C, Ctrl+D, Esc
        if (const auto offered = answerFor(*key, withCancel)) {
            answer = *offered;
            break;
        }
        // not one of the offered keys
    }
    const std::string said = texts::note(buttonName(answer)) + "\n\n";
    write(said);
    if (elsewhere) platform::writeToTerminal(said);
    return answer;
}

Button TerminalUserPort::askLine(Buttons buttons) {
    const bool withCancel = buttons == Buttons::YesNoCancel;
    write(texts::note(withCancel ? texts::kAskYesNoCancel : texts::kAskYesNo));
    const std::optional<std::string> line = platform::readInputLine();
    if (!line) {
        write("\n");
        return unanswered(texts::kInputEnded);
    }
    // The first letter decides ("y", "yes", "No"). A line that is no answer is not guessed at, nor
    // are lines read on after it (`yes ok |` would never end).
    const std::size_t first = line->find_first_not_of(" \t");
    const auto offered = first == std::string::npos
                             ? std::nullopt
                             : answerFor(static_cast<unsigned char>((*line)[first]), withCancel);
    if (!offered) {
        write("\n");
        return unanswered(texts::kNotAnAnswer);
    }
    write(texts::note(buttonName(*offered)) + "\n\n");
    return *offered;
}

bool TerminalUserPort::browseForFolder(std::string& folder, const std::string&) {
    if (answers_.folder.empty()) return false;
    folder = answers_.folder;
    return true;
}

void TerminalUserPort::setProgressMaximum(int maximum) {
    maximum_ = maximum;
    drawBar();
}

void TerminalUserPort::setProgressPosition(int position) {
    position_ = position;
    drawBar();
}

void TerminalUserPort::drawBar() {
    if (!barWanted_ || maximum_ <= 0) return;
    // Redrawn at most ten times a second, and always at the end.
    const std::uint64_t now = platform::tickCount();
    if (barShown_ && position_ < maximum_ && now - lastDraw_ < 100) return;
    lastDraw_ = now;
    std::string count = " ";
    count += std::to_string(position_);
    count += '/';
    count += std::to_string(maximum_);
    const int columns = platform::terminalColumns();
    const int width = std::clamp((columns > 0 ? columns : 80) - static_cast<int>(count.size()) - 3, 10, 50);
    const int filled = static_cast<int>(static_cast<long long>(width) *
                                        std::clamp(position_, 0, maximum_) / maximum_);
    std::string line = "\r[";
    line.append(static_cast<std::size_t>(filled), '#');
    line.append(static_cast<std::size_t>(width - filled), '.');
    line += ']';
    line += count;
    platform::writeText(platform::StandardStream::Error, line);
    barShown_ = true;
}

void TerminalUserPort::clearBar() {
    if (!barShown_) return;
    platform::writeText(platform::StandardStream::Error, "\r\x1b[K");
    barShown_ = false;
}

} // namespace korvex::cli
