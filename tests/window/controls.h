#pragma once
// A window's controls as a test finds them: by the object names the windows give them (their
// members' names), among the controls of that window (or tab) alone, not of a window it owns. A
// name that is not there fails the test.

#include <QString>
#include <QWidget>

#include <stdexcept>
#include <string>

namespace korvex::test {

template <typename Control = QWidget> Control* control(const QWidget& window, const char* name) {
    // dynamic_cast: not every control's class declares itself to Qt's meta-object system.
    for (QWidget* w : window.findChildren<QWidget*>(QString::fromLatin1(name)))
        if (auto* c = dynamic_cast<Control*>(w); c != nullptr && w->window() == window.window()) return c;
    throw std::logic_error(std::string("the window has no control named ") + name);
}

} // namespace korvex::test
