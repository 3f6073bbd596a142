#pragma once
// What a window that runs commands on entries (the contents window) needs of the window that
// hosts the commands: the archive named in its path field, its command frame, its user port, the
// write options in force and the two folders the commands remember. The main window is the host;
// the contents window knows it only through this.

#include "commands/user_port.h"
#include "engine/write_options.h"

#include <functional>
#include <string>
#include <vector>

namespace korvex::window {

class CommandHost {
public:
    // The archive path field's text, as bytes.
    virtual std::string archivePath() const = 0;
    // Disables the commands of every window, runs the command, enables them again however it
    // ended and shows what it changed.
    virtual void runCommand(const std::function<void()>& command) = 0;
    // The port every box of the commands goes through.
    virtual commands::UserPort& userPort() = 0;
    virtual engine::WriteOptions writeOptions() const = 0;
    // The folder Extract writes into; Extract's folder picker changes it.
    virtual std::string& extractionFolder() = 0;
    // The folder the add-files dialog starts in.
    virtual const std::string& addFolder() const = 0;
    // The archives the contents window opened last, most recent first; kept in the settings.
    virtual std::vector<std::string>& recentArchives() = 0;
    // Whether Rebuild keeps the previous archive for undo; kept in the settings.
    virtual bool& keepUndoOnRebuild() = 0;

protected:
    ~CommandHost() = default;
};

} // namespace korvex::window
