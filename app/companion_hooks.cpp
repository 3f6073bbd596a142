#include "app/hooks.h"

#include "app/form1.h"

namespace korvex::app {

void connectCompanions(Form1& form) {
    // The about box and the settings dialog are not built yet; the window's placeholders stay.
    static_cast<void>(form);
}

} // namespace korvex::app
