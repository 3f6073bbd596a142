#pragma once
// The application object: an exception that escapes any event handler is shown in the standard
// exception box instead of ending the program.

#include <QApplication>

namespace korvex::app {

class Application : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override;
};

// The standard exception box: the exception's message, the error icon, OK, titled "Korvex".
void showExceptionBox(const QString& message);

} // namespace korvex::app
