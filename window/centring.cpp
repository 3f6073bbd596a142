#include "window/centring.h"

#include <QEvent>
#include <QMargins>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace korvex::window {

namespace {

QMargins marginsOf(const QWidget* w) {
    const QRect frame = w->frameGeometry();
    const QRect client = w->geometry();
    return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
            frame.bottom() - client.bottom()};
}

class Centring : public QObject {
public:
    explicit Centring(QWidget* window) : QObject(window), window_(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != window_) return false;
        switch (event->type()) {
        case QEvent::Show:
            if (!event->spontaneous()) { // not when the window system shows it again
                ++showing_;
                centre();
                lookForFrame(showing_, 25);
            }
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Paint: // a window framed where it stands is not moved, only painted
            if (frameChanged()) QMetaObject::invokeMethod(this, [this] { centre(); }, Qt::QueuedConnection);
            break;
        default: break;
        }
        return false;
    }

private:
    // The frame the window manager gives the window may become known, or change, after the window
    // is on the screen, with no event to the window at all (framed where it stands, painted
    // before): it is looked at a few more times, less and less often, for about three seconds.
    void lookForFrame(int showing, int afterMs) {
        QTimer::singleShot(afterMs, this, [this, showing, afterMs] {
            if (showing != showing_ || !window_->isVisible()) return;
            if (frameChanged()) centre();
            if (afterMs < 1600) lookForFrame(showing, afterMs * 2);
        });
    }

    // The frame is known now, and it or the window's size differs from what it was centred for.
    bool frameChanged() const {
        const QMargins now = marginsOf(window_);
        return window_->isVisible() && !now.isNull() && (now != used_ || window_->size() != usedSize_);
    }

    void centre() {
        const QScreen* screen = window_->screen();
        if (screen == nullptr) return;
        // Before its first showing a window's frame is not known yet: the window it belongs to
        // has one from the same window manager, which is the best guess until then.
        const QMargins own = marginsOf(window_);
        const QWidget* owner = window_->parentWidget() != nullptr ? window_->parentWidget()->window() : nullptr;
        used_ = !own.isNull() || owner == nullptr ? own : marginsOf(owner);
        usedSize_ = window_->size();
        QRect outer = window_->geometry().marginsAdded(used_);
        outer.moveCenter(screen->availableGeometry().center());
        // A window's position is its frame's as far as the frame is known; with none known yet it
        // is the client area's.
        window_->move(own.isNull() ? outer.topLeft() + QPoint(used_.left(), used_.top()) : outer.topLeft());
        if (own.isNull()) used_ = QMargins(); // only a guess: the real frame is still to come
    }

    QWidget* window_;
    QMargins used_; // the frame the window was last centred for
    QSize usedSize_; // and its size then
    int showing_ = 0;
};

} // namespace

void centreOnScreenWhenShown(QWidget* window) { new Centring(window); }

} // namespace korvex::window
