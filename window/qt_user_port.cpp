#include "window/qt_user_port.h"

#include "window/qt_text.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>
#include <vector>

namespace korvex::window {

namespace {

// A message box that tells a button from Esc or the close box: both leave it without a button.
class PortBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->matches(QKeySequence::Cancel)) {
            reject();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override {
        // QMessageBox refuses to close without an escape button; the port answers Closed.
        QDialog::closeEvent(event);
    }
};

QMessageBox::Icon boxIcon(commands::Icon icon) {
    switch (icon) {
    case commands::Icon::Error: return QMessageBox::Critical;
    case commands::Icon::Warning: return QMessageBox::Warning;
    case commands::Icon::Question: return QMessageBox::Question;
    case commands::Icon::Information: return QMessageBox::Information;
    }
    return QMessageBox::NoIcon;
}

std::vector<std::pair<commands::Button, const char*>> boxButtons(commands::Buttons buttons) {
    switch (buttons) {
    case commands::Buttons::Ok: return {{commands::Button::Ok, "OK"}};
    case commands::Buttons::YesNo:
        return {{commands::Button::Yes, "&Yes"}, {commands::Button::No, "&No"}};
    case commands::Buttons::YesNoCancel:
        return {{commands::Button::Yes, "&Yes"},
                {commands::Button::No, "&No"},
                {commands::Button::Cancel, "Cancel"}};
    case commands::Buttons::CancelTryContinue:
        return {{commands::Button::Cancel, "Cancel"},
                {commands::Button::TryAgain, "&Try Again"},
                {commands::Button::Continue, "&Continue"}};
    }
    return {{commands::Button::Ok, "OK"}};
}

} // namespace

QWidget* QtUserPort::owner() const {
    return asker_ != nullptr && asker_->isVisible() ? asker_ : owner_;
}

namespace {

// Shows the box with the buttons, in this order, and gives the one pressed (none: closed).
template <typename Answer>
std::optional<Answer> askWith(QWidget* owner, const std::string& text, commands::Icon icon,
                      const std::vector<std::pair<Answer, const char*>>& buttons) {
    PortBox box(boxIcon(icon), QString::fromLatin1(commands::kBoxTitle), messageText(text),
                QMessageBox::NoButton, owner);
    // A name such as "<b>x</b>.dff" is text, never markup.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowFlag(Qt::WindowCloseButtonHint, true);
    std::vector<std::pair<QAbstractButton*, Answer>> answers;
    for (const auto& [answer, caption] : buttons) {
        // One role for all keeps the buttons in this order on every desktop.
        QPushButton* b = box.addButton(QString::fromLatin1(caption), QMessageBox::ActionRole);
        answers.emplace_back(b, answer);
    }
    box.setDefaultButton(static_cast<QPushButton*>(answers.front().first));
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    const auto it = std::find_if(answers.begin(), answers.end(),
                                 [&](const auto& a) { return a.first == clicked; });
    if (it == answers.end()) return std::nullopt;
    return it->second;
}

} // namespace

commands::Button QtUserPort::message(const std::string& text, commands::Icon icon,
                                     commands::Buttons buttons) {
    return askWith(owner(), text, icon, boxButtons(buttons)).value_or(commands::Button::Closed);
}

AnswersToAll::Answer QtUserPort::askWithToAll(const std::string& text, commands::Icon icon) {
    // English, as the other buttons of the program's boxes are.
    const std::vector<std::pair<Answer, const char*>> buttons = {
        {Answer::Yes, "&Yes"},   {Answer::YesToAll, "Yes to &All"}, {Answer::No, "&No"},
        {Answer::NoToAll, "No to A&ll"}, {Answer::Cancel, "Cancel"}};
    return askWith(owner(), text, icon, buttons).value_or(Answer::Closed);
}

bool QtUserPort::browseForFolder(std::string& folder, const std::string& title) {
    const QString picked = QFileDialog::getExistingDirectory(owner(), messageText(title), pathText(folder));
    if (picked.isEmpty()) return false;
    folder = pathBytes(nativePath(picked));
    return true;
}

void QtUserPort::setProgressMaximum(int maximum) {
    maximum_ = std::max(0, maximum);
    position_ = std::min(position_, maximum_);
    showProgress();
}

void QtUserPort::setProgressPosition(int position) {
    // Like a progress control, the position stays within the range.
    position_ = std::clamp(position, 0, maximum_);
    showProgress();
}

int QtUserPort::progressPosition() const { return position_; }

void QtUserPort::processEvents() { QCoreApplication::processEvents(); }

void QtUserPort::showProgress() {
    // Setting the bar costs more than a step of a running command: it follows the position at most
    // once per frame, showing the last position of a frame at its end; the start and the end of a
    // task show at once.
    constexpr qint64 kFrameMs = 16;
    const bool edge = position_ == 0 || position_ >= maximum_ || progress_->maximum() != std::max(1, maximum_);
    if (!edge && lastApplied_.isValid() && lastApplied_.elapsed() < kFrameMs) {
        if (!applyPending_) {
            applyPending_ = true;
            QTimer::singleShot(std::chrono::milliseconds(kFrameMs - lastApplied_.elapsed()), progress_,
                               [this] { applyProgress(); });
        }
        return;
    }
    applyProgress();
}

void QtUserPort::applyProgress() {
    applyPending_ = false;
    lastApplied_.start();
    // An empty range would make the bar a busy indicator; an empty task shows an empty bar.
    const int maximum = std::max(1, maximum_);
    if (progress_->maximum() == maximum && progress_->value() == position_) return;
    // A progress bar repaints itself at once on every visible step; this one is painted with the
    // rest of the window instead, which a running command lets happen at most once per frame.
    const bool updates = progress_->updatesEnabled();
    progress_->setUpdatesEnabled(false);
    progress_->setRange(0, maximum);
    progress_->setValue(position_);
    progress_->setUpdatesEnabled(updates);
}

} // namespace korvex::window
