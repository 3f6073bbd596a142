#pragma once
// The user port on the window: Qt message boxes titled "Korvex", modal for the whole
// application, owned by the main window or by the window that asks; the folder picker; the
// progress bar.

#include "commands/user_port.h"
#include "window/answers_to_all.h"

#include <QElapsedTimer>

class QProgressBar;
class QWidget;

namespace korvex::window {

class QtUserPort : public commands::UserPort, public AnswersToAll {
public:
    QtUserPort(QWidget* owner, QProgressBar* progress) : owner_(owner), progress_(progress) {}

    // While one lives, boxes and the folder picker are centred on (and owned by) `asker`, the
    // window whose command asks, as long as it is shown; otherwise on the main window.
    class AskedFrom {
    public:
        AskedFrom(QtUserPort& port, QWidget* asker) : port_(port), before_(port.asker_) { port.asker_ = asker; }
        ~AskedFrom() { port_.asker_ = before_; }
        AskedFrom(const AskedFrom&) = delete;
        AskedFrom& operator=(const AskedFrom&) = delete;

    private:
        QtUserPort& port_;
        QWidget* before_;
    };

    commands::Button message(const std::string& text, commands::Icon icon,
                             commands::Buttons buttons) override;
    bool browseForFolder(std::string& folder, const std::string& title) override;
    void setProgressMaximum(int maximum) override;
    void setProgressPosition(int position) override;
    int progressPosition() const override;
    void processEvents() override;
    // The question with Yes to All and No to All beside Yes, No and Cancel.
    Answer askWithToAll(const std::string& text, commands::Icon icon) override;

private:
    QWidget* owner() const;

    void showProgress();
    void applyProgress();

    QWidget* owner_;
    QWidget* asker_ = nullptr;
    QProgressBar* progress_;
    int maximum_ = 1;
    int position_ = 0;
    QElapsedTimer lastApplied_;
    bool applyPending_ = false;
};

} // namespace korvex::window
