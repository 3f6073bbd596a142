// Korvex: the window.

#include "window/application.h"
#include "window/main_window.h"

#include <exception>

int main(int argc, char** argv) {
    using namespace korvex::window;
    // Declared outside the try block so that it still exists when a handler shows its box; the
    // window is already destroyed by then.
    Application application(argc, argv);
    installQtTranslations(application, korvex::platform::userLanguage());
    try {
        MainWindow window;
        window.start(QCoreApplication::arguments().mid(1));
        // Must follow start(), which takes the placement used here from the settings.
        window.showAsPlaced();
        Application::exec();
    } catch (const std::exception& e) {
        showExceptionBox(QString::fromUtf8(e.what()));
    } catch (...) {
        showExceptionBox(QString());
    }
    return 0; // as after a normal close
}
