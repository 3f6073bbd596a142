#pragma once
// The port the contents window's commands talk through: the host's port, with the boxes and the
// folder picker centred on the contents window, the progress shown on its own bar too, and what
// the window adds to a command's boxes: Yes to All and No to All in Extract's question about a
// file that exists, no box after a rename (the table shows the new name), and a note under
// Rebuild's question.

#include "commands/user_port.h"

#include <optional>
#include <string>

class QProgressBar;
class QWidget;

namespace korvex::window {

class ContentsPort : public commands::UserPort {
public:
    struct Options {
        // Extract: the question about an existing file offers Yes to All and No to All, and an
        // answer to all is given to the questions after it without asking.
        bool toAll = false;
        // Rename: its report is not shown.
        bool quietRenameReport = false;
        // Undo: its report is not shown (the window says it on its status line).
        bool quietUndoneReport = false;
        // Added under the command's first question, after a blank line.
        std::string questionNote = {};
    };

    ContentsPort(commands::UserPort& host, QWidget* asker, QProgressBar* bar, Options options);

    commands::Button message(const std::string& text, commands::Icon icon,
                             commands::Buttons buttons) override;
    bool browseForFolder(std::string& folder, const std::string& title) override;
    void setProgressMaximum(int maximum) override;
    void setProgressPosition(int position) override;
    int progressPosition() const override { return host_.progressPosition(); }
    void processEvents() override { host_.processEvents(); }
    std::string shown(std::string_view pathOrName) const override { return host_.shown(pathOrName); }
    bool answersAtOnce(commands::Buttons buttons) const override;
    bool stopRequested() override { return host_.stopRequested(); }
    bool tellsWhatWasLeft() const override { return host_.tellsWhatWasLeft(); }

private:
    void showOnBar(int position);

    commands::UserPort& host_;
    QWidget* asker_;
    QProgressBar* bar_;
    Options options_;
    int maximum_ = 1;
    std::optional<commands::Button> toAll_;
    bool asked_ = false; // the first question has been asked
};

} // namespace korvex::window
