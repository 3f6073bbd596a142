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
        write(texts::note(texts::kAnsweredCancel) + "\n\n");
        return Button::Cancel;
    case Buttons::YesNo:
    case Buttons::YesNoCancel:
        if (answers_.yes) {
            write(texts::note(texts::kAnsweredYes) + "\n\n");
            return Button::Yes;
        }
        // A question is only asked where the user can see it and answer it.
        if (!barWanted_ || !platform::canReadKey()) {
            unanswered_ = true;
            write(texts::note(texts::kNoTerminal) + "\n");
            return Button::Closed;
        }
        return ask(buttons);
    }
    return Button::Closed;
}

bool TerminalUserPort::answersAtOnce(Buttons buttons) const {
    return answers_.yes || (buttons != Buttons::YesNo && buttons != Buttons::YesNoCancel);
}

Button TerminalUserPort::ask(Buttons buttons) {
    const bool withCancel = buttons == Buttons::YesNoCancel;
    write(texts::note(withCancel ? texts::kAskYesNoCancel : texts::kAskYesNo));
    for (;;) {
        const auto key = platform::readKey();
        Button answer = Button::Closed;
        if (!key || *key == 3 || *key == 4 || *key == 27) {
            answer = Button::Closed; // end of input, Ctrl+C, Ctrl+D or Esc
        } else if (*key == 'y' || *key == 'Y') {
            answer = Button::Yes;
        } else if (*key == 'n' || *key == 'N') {
            answer = Button::No;
        } else if (withCancel && (*key == 'c' || *key == 'C')) {
            answer = Button::Cancel;
        } else {
            continue; // not one of the offered keys
        }
        const texts::Text& name = answer == Button::Yes  ? texts::kYes
                                  : answer == Button::No ? texts::kNo
                                                         : texts::kCancel;
        write(texts::note(name) + "\n\n");
        return answer;
    }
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
