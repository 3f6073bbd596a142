#include "app/hooks.h"

#include "app/form1.h"

namespace korvex::app {

void connectCommands(Form1& form) {
    // The commands are not built yet; their buttons run an empty command frame.
    static_cast<void>(form);
}

} // namespace korvex::app
