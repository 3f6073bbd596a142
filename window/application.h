#pragma once
// The application object: an exception that escapes any event handler is shown in the standard
// exception box instead of ending the program.

#include "platform/language.h"

#include <QApplication>
#include <QTranslator>

namespace korvex::window {

class Application : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override;
};

// Qt's own texts (the buttons of its dialogs, its file dialogs) in the language the user named,
// from Qt's translations; with no language named they stay English, as they always were. Gives
// the translator installed (owned by the application), or none when English needs none or the
// translations are not installed (then they stay English too).
QTranslator* installQtTranslations(QCoreApplication& application, platform::LanguageChoice choice);

// The standard exception box: the exception's message, the error icon, OK, titled "Korvex".
void showExceptionBox(const QString& message);

} // namespace korvex::window
