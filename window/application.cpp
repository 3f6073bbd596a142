#include "window/application.h"

#include <QMessageBox>

#include <exception>

namespace korvex::app {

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
        showExceptionBox(QString());
    }
    return false;
}

} // namespace korvex::app
