#include "window/centring.h"

#include <QEvent>
#include <QScreen>
#include <QWidget>

namespace korvex::app {

namespace {

class Centring : public QObject {
public:
    explicit Centring(QWidget* window) : QObject(window), window_(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != window_) return false;
        switch (event->type()) {
        case QEvent::Show:
            if (!event->spontaneous()) { // not when the window system shows it again
                centre();
                framed_ = !frameUnknown();
            }
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Paint: // a window framed where it stands is not moved, only painted
            if (!framed_ && window_->isVisible() && !frameUnknown()) {
                framed_ = true;
                QMetaObject::invokeMethod(this, [this] { centre(); }, Qt::QueuedConnection);
            }
            break;
        default: break;
        }
        return false;
    }

private:
    bool frameUnknown() const { return window_->frameGeometry() == window_->geometry(); }

    void centre() {
        const QScreen* screen = window_->screen();
        if (screen == nullptr) return;
        QRect frame = window_->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window_->move(frame.topLeft()); // a window's position is its frame's
    }

    QWidget* window_;
    bool framed_ = true;
};

} // namespace

void centreOnScreenWhenShown(QWidget* window) { new Centring(window); }

} // namespace korvex::app
