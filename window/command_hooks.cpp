#include "window/hooks.h"

#include "commands/commands.h"
#include "window/form1.h"

namespace korvex::app {

void connectCommands(Form1& form) {
    // Each command reads the path field itself, at the moment its steps say, and takes the write
    // options in force when it starts. The buttons run them inside the command frame.
    const auto archivePath = [&form] { return form.imgPath(); };
    form.extractCommand = [&form, archivePath] {
        extractFiles(form.userPort(), form.listPort(), archivePath, form.extractionFolder(),
                     form.writeOptions());
    };
    form.replaceCommand = [&form, archivePath] {
        replaceFiles(form.userPort(), form.listPort(), archivePath, form.writeOptions());
    };
    form.rebuildCommand = [&form, archivePath] {
        rebuildArchive(form.userPort(), archivePath, form.writeOptions());
    };
}

} // namespace korvex::app
