/*
 * Catches exceptions that escape Qt's event delivery and shows them in a modal box, and installs
 * Qt's Russian texts when that language was named.
 */
#include "window/application.h"

#include <QLibraryInfo>
#include <QMessageBox>

#include <exception>

namespace korvex::window {

QTranslator* installQtTranslations(QCoreApplication& application, platform::LanguageChoice choice) {
    // English is what Qt speaks untranslated.
    if (!choice.named || choice.language != platform::Language::Russian) return nullptr;
    auto* translator = new QTranslator(&application);
    // Qt's translations folder, or (on Windows, where there is none) the copy built in.
    const bool loaded =
        translator->load(QStringLiteral("qtbase_ru"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        translator->load(QStringLiteral("qtbase_ru"), QStringLiteral(":/translations"));
    if (!loaded || !QCoreApplication::installTranslator(translator)) {
        // The application is the translator's parent and would otherwise keep the unused object
        // until it ends.
        delete translator;
        return nullptr;
    }
    return translator;
}

void showExceptionBox(const QString& message) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Korvex"), message, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        showExceptionBox(QString::fromUtf8(e.what()));
    } catch (...) {
        // Something thrown that is not a std::exception carries no message to read, so the box
        // comes up with empty text.
        showExceptionBox(QString());
    }
    // After an exception the event is reported as not handled, and the event loop goes on.
    return false;
}

} // namespace korvex::window
