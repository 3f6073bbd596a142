#pragma once
// A long command's progress in a small box of its own, with Cancel: the port a window runs a job
// through. It passes every box and step on to the port it wraps, lets the window handle its
// events between entries (so it repaints and the Cancel can be pressed), and answers the
// command's "stop?" after each entry. The box appears only when the job lasts a while, over the
// window that runs it, modal for the whole application: nobody starts another command or changes
// the archive while it is up.

#include "commands/text.h"
#include "commands/user_port.h"

#include <QElapsedTimer>

#include <chrono>

class QDialog;
class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

namespace korvex::window {

class JobPort : public commands::UserPort {
public:
    // How long a job runs before its box appears, and how often it lets the window handle events.
    struct Timing {
        std::chrono::milliseconds showAfter{500};
        std::chrono::milliseconds eventsEvery{16};
    };
    // For every job from now on; tests make the box appear at once and events pass at every step.
    static Timing& timing();

    // The job of `owner`, told in the box by `caption`.
    JobPort(commands::UserPort& inner, QWidget* owner, const commands::texts::Text& caption);
    ~JobPort() override;
    JobPort(const JobPort&) = delete;
    JobPort& operator=(const JobPort&) = delete;

    commands::Button message(const std::string& text, commands::Icon icon,
                             commands::Buttons buttons) override;
    bool browseForFolder(std::string& folder, const std::string& title) override;
    void setProgressMaximum(int maximum) override;
    void setProgressPosition(int position) override;
    int progressPosition() const override { return inner_.progressPosition(); }
    void processEvents() override { inner_.processEvents(); }
    std::string shown(std::string_view pathOrName) const override { return inner_.shown(pathOrName); }
    bool answersAtOnce(commands::Buttons buttons) const override { return inner_.answersAtOnce(buttons); }
    bool stopRequested() override;
    bool tellsWhatWasLeft() const override { return true; }

    // The user's Cancel (the box's button, Esc in it or in the window that runs the job): the
    // command stops after the entry it is at.
    void cancel();
    bool cancelled() const { return cancelled_; }

private:
    // A step of the job: the box appears once the job has lasted showAfter, and the window
    // handles its events once per eventsEvery.
    void step();
    void showBox();
    void handleEvents();

    commands::UserPort& inner_;
    QWidget* owner_;
    const commands::texts::Text& caption_;
    QDialog* box_ = nullptr;
    QLabel* label_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QElapsedTimer started_;   // since the job's steps began
    QElapsedTimer lastEvents_; // since the window last handled its events
    int maximum_ = 0;
    int position_ = 0;
    bool cancelled_ = false;
};

} // namespace korvex::window
