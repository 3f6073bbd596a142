#pragma once
// The user port on the window: Qt message boxes titled "Korvex", modal for the whole
// application, owned by the main window; the folder picker; the progress bar.

#include "commands/user_port.h"

#include <QElapsedTimer>

class QProgressBar;
class QWidget;

namespace korvex::window {

class QtUserPort : public commands::UserPort {
public:
    QtUserPort(QWidget* owner, QProgressBar* progress) : owner_(owner), progress_(progress) {}

    commands::Button message(const std::string& text, commands::Icon icon,
                             commands::Buttons buttons) override;
    bool browseForFolder(std::string& folder, const std::string& title) override;
    void setProgressMaximum(int maximum) override;
    void setProgressPosition(int position) override;
    int progressPosition() const override;
    void processEvents() override;

private:
    void showProgress();
    void applyProgress();

    QWidget* owner_;
    QProgressBar* progress_;
    int maximum_ = 1;
    int position_ = 0;
    QElapsedTimer lastApplied_;
    bool applyPending_ = false;
};

} // namespace korvex::window
