/*
 * Moves and stretches widgets as their parents change size. place() records a widget's designed
 * rectangle and applies it at once, and an event filter on the parent applies it again on each
 * resize. The result is computed from the designed rectangle, not the current one, so repeated
 * resizing adds up no error.
 */
#include "window/anchors.h"

#include <QEvent>
#include <QWidget>

#include <algorithm>

namespace korvex::window {

void Anchors::place(QWidget* widget, const QRect& designed, QSize designedParent, unsigned anchors) {
    QWidget* parent = widget->parentWidget();
    const bool watched = std::any_of(entries_.begin(), entries_.end(),
                                     [&](const Entry& e) { return e.widget->parentWidget() == parent; });
    if (!watched) parent->installEventFilter(this);
    entries_.push_back({widget, designed, designedParent, anchors});
    apply(entries_.back());
}

void Anchors::apply(const Entry& e) const {
    const QSize now = e.widget->parentWidget()->size();
    // Designed for a parent 400 wide and now in one 460 wide, dx is 60: anchored left and right, a
    // width of 100 becomes 160.
    const int dx = now.width() - e.designedParent.width();
    const int dy = now.height() - e.designedParent.height();
    QRect r = e.designed;
    if ((e.anchors & AnchorRight) != 0) {
        if ((e.anchors & AnchorLeft) != 0)
            r.setWidth(std::max(0, r.width() + dx));
        else
            r.moveLeft(r.left() + dx);
    }
    if ((e.anchors & AnchorBottom) != 0) {
        if ((e.anchors & AnchorTop) != 0)
            r.setHeight(std::max(0, r.height() + dy));
        else
            r.moveTop(r.top() + dy);
    }
    e.widget->setGeometry(r);
}

bool Anchors::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize)
        for (const Entry& e : entries_)
            if (e.widget->parentWidget() == watched) apply(e);
    return QObject::eventFilter(watched, event);
}

} // namespace korvex::window
