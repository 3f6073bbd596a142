#include "window/about_box.h"
#include "window/form1.h"
#include "window/hooks.h"
#include "window/settings_dialog.h"

namespace korvex::app {

void connectCompanions(Form1& form) {
    // Created once, hidden, and reused for every showing; the window owns them.
    auto* about = new AboutBox(&form);
    auto* settingsDialog = new settings::Settings(form.switches(), &form);
    form.showAboutBox = [about] { about->exec(); };
    form.showSettingsDialog = [settingsDialog] { settingsDialog->exec(); };
}

} // namespace korvex::app
