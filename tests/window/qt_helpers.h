#pragma once
// Input as the window system would deliver it: to the widget under the pointer, or to a widget.

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

namespace korvex::test {

// Moves the mouse, no button held, to a point of the window.
inline void hover(QWidget* window, QPoint at) {
    QWidget* target = window->childAt(at);
    if (target == nullptr) target = window;
    const QPointF local = target->mapFrom(window, at);
    QMouseEvent move(QEvent::MouseMove, local, target->mapToGlobal(local), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
}

// The centre of a child, in the window's coordinates.
inline QPoint centreOf(const QWidget* window, const QWidget* child) {
    return child->mapTo(window, child->rect().center());
}

// A key pressed and released on a widget; unhandled, it travels up to the window as usual.
inline void pressKey(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                     const QString& text = QString()) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(widget, &release);
}

} // namespace korvex::test
