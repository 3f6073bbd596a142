#include "window/job_progress.h"

#include "window/qt_text.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <utility>

namespace korvex::window {

namespace {

// The box: Esc and the close box are Cancel too, and neither closes it; it goes with the job.
class JobBox : public QDialog {
public:
    JobBox(QWidget* owner, std::function<void()> cancel) : QDialog(owner), cancel_(std::move(cancel)) {}

    void reject() override { cancel_(); }

protected:
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        cancel_();
    }

private:
    std::function<void()> cancel_;
};

} // namespace

JobPort::Timing& JobPort::timing() {
    static Timing shared;
    return shared;
}

JobPort::JobPort(commands::UserPort& inner, QWidget* owner, const commands::texts::Text& caption)
    : inner_(inner), owner_(owner), caption_(caption) {}

JobPort::~JobPort() { delete box_; }

commands::Button JobPort::message(const std::string& text, commands::Icon icon,
                                  commands::Buttons buttons) {
    // A question or the report stands alone; the progress comes back with the next step.
    if (box_ != nullptr) box_->hide();
    return inner_.message(text, icon, buttons);
}

bool JobPort::browseForFolder(std::string& folder, const std::string& title) {
    const bool picked = inner_.browseForFolder(folder, title);
    // Where the folder dialog was, the window is painted again before the job begins.
    handleEvents();
    return picked;
}

void JobPort::setProgressMaximum(int maximum) {
    inner_.setProgressMaximum(maximum);
    maximum_ = std::max(0, maximum);
    // The job's steps begin: the time the box waits for counts from here, not from the questions.
    if (!started_.isValid()) started_.start();
    step();
}

void JobPort::setProgressPosition(int position) {
    inner_.setProgressPosition(position);
    position_ = std::clamp(position, 0, maximum_);
    step();
}

bool JobPort::stopRequested() {
    step();
    return cancelled_ || inner_.stopRequested();
}

void JobPort::cancel() {
    if (cancelled_) return;
    cancelled_ = true;
    if (cancelButton_ != nullptr) cancelButton_->setEnabled(false);
}

void JobPort::step() {
    if (!started_.isValid()) return;
    if ((box_ == nullptr || !box_->isVisible()) && started_.elapsed() >= timing().showAfter.count())
        showBox();
    if (!lastEvents_.isValid() || lastEvents_.elapsed() >= timing().eventsEvery.count()) handleEvents();
}

void JobPort::showBox() {
    if (box_ == nullptr) {
        box_ = new JobBox(owner_, [this] { cancel(); });
        box_->setObjectName(QStringLiteral("jobProgress"));
        box_->setWindowTitle(QString::fromLatin1(commands::kBoxTitle));
        box_->setWindowModality(Qt::ApplicationModal);
        // A box, not a window to minimise: a title and the close box (which is Cancel).
        box_->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                             Qt::WindowCloseButtonHint);
        label_ = new QLabel(messageText(std::string(caption_.shown())), box_);
        label_->setObjectName(QStringLiteral("jobCaption"));
        bar_ = new QProgressBar(box_);
        bar_->setObjectName(QStringLiteral("jobBar"));
        bar_->setFormat(QStringLiteral("%v / %m"));
        bar_->setMinimumWidth(320);
        // English, as the Cancel of the program's other boxes is.
        cancelButton_ = new QPushButton(QStringLiteral("Cancel"), box_);
        cancelButton_->setObjectName(QStringLiteral("jobCancelButton"));
        cancelButton_->setEnabled(!cancelled_);
        QObject::connect(cancelButton_, &QPushButton::clicked, box_, [this] { cancel(); });
        auto* layout = new QVBoxLayout(box_);
        layout->addWidget(label_);
        layout->addWidget(bar_);
        layout->addWidget(cancelButton_, 0, Qt::AlignRight);
        box_->setSizeGripEnabled(false);
    }
    bar_->setRange(0, std::max(1, maximum_));
    bar_->setValue(position_);
    box_->show();
    box_->raise();
    box_->activateWindow();
}

void JobPort::handleEvents() {
    lastEvents_.start();
    if (bar_ != nullptr) {
        bar_->setRange(0, std::max(1, maximum_));
        bar_->setValue(position_);
    }
    QCoreApplication::processEvents();
}

} // namespace korvex::window
