/*
 * Passes a command's boxes, folder picker and progress on to the host's port, changing some of
 * them on the way. A message is first tested against the reports to be kept quiet, then may gain
 * the note, then may be answered from a remembered answer to all, and only after that reaches the
 * host. That answer and the first-question flag last as long as the object, so each command needs
 * a port of its own. Progress goes to the host first and then to the window's bar.
 */
#include "window/contents_port.h"

#include "commands/rename_command.h"
#include "commands/undo_command.h"
#include "window/answers_to_all.h"
#include "window/qt_user_port.h"

#include <QProgressBar>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace korvex::window {

namespace {

// Boxes and the folder picker centred on the window that asks, when the host's port is the
// window's own.
struct AskingWindow {
    AskingWindow(commands::UserPort& host, QWidget* asker) {
        // With any other kind of port the scope stays empty and the host places its boxes itself.
        if (auto* qt = dynamic_cast<QtUserPort*>(&host)) scope.emplace(*qt, asker);
    }
    std::optional<QtUserPort::AskedFrom> scope;
};

bool isRenameReport(const std::string& text) {
    // The report's first line in the language shown ("Renamed"), then the names.
    const std::string_view format = commands::texts::kRenamedReport.shown();
    const std::string_view firstLine = format.substr(0, format.find('\n'));
    // The line break must follow at once: with "Renamed" as first line, "Renamed\na" matches, but
    // "Renamed a" and a bare "Renamed" do not.
    return text.size() > firstLine.size() && text.compare(0, firstLine.size(), firstLine) == 0 &&
           text[firstLine.size()] == '\n';
}

bool isUndoneReport(const std::string& text) {
    // The report's words before what it undid ("Undone: ").
    const std::string_view format = commands::texts::kUndone.shown();
    const std::string_view head = format.substr(0, format.find("%1"));
    // Something must follow the head, and a text of several lines is never taken for this report.
    return text.size() > head.size() && text.compare(0, head.size(), head) == 0 &&
           text.find('\n') == std::string::npos;
}

} // namespace

ContentsPort::ContentsPort(commands::UserPort& host, QWidget* asker, QProgressBar* bar, Options options)
    : host_(host), asker_(asker), bar_(bar), options_(std::move(options)) {}

commands::Button ContentsPort::message(const std::string& text, commands::Icon icon,
                                       commands::Buttons buttons) {
    using commands::Button;
    if (options_.quietRenameReport && icon == commands::Icon::Information && isRenameReport(text))
        return Button::Ok;
    if (options_.quietUndoneReport && icon == commands::Icon::Information && isUndoneReport(text))
        return Button::Ok;
    std::string shownText = text;
    if (!asked_ && icon == commands::Icon::Question) {
        // Set even when there is no note, and before the box opens, so later questions go without
        // it.
        asked_ = true;
        if (!options_.questionNote.empty()) shownText += "\n\n" + options_.questionNote;
    }
    // Must live until the return, as the boxes below open while it is in scope.
    AskingWindow asking(host_, asker_);
    if (options_.toAll && icon == commands::Icon::Question && buttons == commands::Buttons::YesNoCancel) {
        // Only the two answers to all are stored; a plain Yes, No or Cancel leaves the next
        // question to be asked.
        if (toAll_) return *toAll_;
        if (auto* port = dynamic_cast<AnswersToAll*>(&host_)) {
            switch (port->askWithToAll(shownText, icon)) {
            case AnswersToAll::Answer::Yes: return Button::Yes;
            case AnswersToAll::Answer::YesToAll: toAll_ = Button::Yes; return Button::Yes;
            case AnswersToAll::Answer::No: return Button::No;
            case AnswersToAll::Answer::NoToAll: toAll_ = Button::No; return Button::No;
            case AnswersToAll::Answer::Cancel: return Button::Cancel;
            case AnswersToAll::Answer::Closed: return Button::Closed;
            }
        }
    }
    return host_.message(shownText, icon, buttons);
}

bool ContentsPort::answersAtOnce(commands::Buttons buttons) const {
    // An answer to all is given without waiting, so the command need not let go of its archive.
    if (toAll_ && buttons == commands::Buttons::YesNoCancel) return true;
    return host_.answersAtOnce(buttons);
}

bool ContentsPort::browseForFolder(std::string& folder, const std::string& title) {
    AskingWindow asking(host_, asker_);
    return host_.browseForFolder(folder, title);
}

void ContentsPort::setProgressMaximum(int maximum) {
    host_.setProgressMaximum(maximum);
    maximum_ = maximum;
    // Read back from the host after its maximum has changed, so both show the same position.
    showOnBar(host_.progressPosition());
}

void ContentsPort::setProgressPosition(int position) {
    host_.setProgressPosition(position);
    showOnBar(position);
}

void ContentsPort::showOnBar(int position) {
    // A range of 0 to 0 would turn the bar into a busy indicator; maximum 0 with position 5 gives
    // range 0 to 1, value 1.
    const int maximum = std::max(maximum_, 1);
    bar_->setRange(0, maximum);
    bar_->setValue(std::clamp(position, 0, maximum));
}

} // namespace korvex::window
