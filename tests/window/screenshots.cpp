// Shows the settings dialog and the about box and saves a picture of each into a folder:
//   xvfb-run -a companions_screenshots docs
// The settings dialog is pictured with the mouse over its first check box, so its help shows.

#include "window/about_box.h"
#include "window/settings_dialog.h"
#include "tests/window/qt_helpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QPixmap>
#include <cstdio>

namespace {

bool save(QWidget& window, const QString& path) {
    window.show();
    QApplication::processEvents();
    const bool ok = window.grab().save(path);
    if (!ok) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    window.hide();
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(folder);

    korvex::settings::Switches switches;
    switches.options.zeroFill = false;
    korvex::window::SettingsDialog settings(switches);
    settings.setAssociation([] {});
    settings.show();
    QApplication::processEvents();
    auto* first = settings.findChild<QCheckBox*>(QStringLiteral("reuseGapsCheckBox"));
    korvex::test::hover(&settings, korvex::test::centreOf(&settings, first));

    korvex::window::AboutBox about;
    const bool ok = save(settings, folder + QStringLiteral("/settings-dialog.png")) &&
                    save(about, folder + QStringLiteral("/about-box.png"));
    return ok ? 0 : 1;
}
