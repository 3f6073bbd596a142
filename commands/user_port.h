#pragma once
// How the commands talk to the user, without knowing whether a window, a terminal or a test
// answers: one call per message box, the folder picker, progress and "handle pending events".

#include "commands/text.h"

#include <string>
#include <string_view>

namespace korvex::commands {

enum class Icon { Error, Warning, Question, Information };
enum class Buttons { Ok, YesNo, YesNoCancel, CancelTryContinue };
// Closed: the box was dismissed without a button (Esc, the close box); callers treat it as the
// most cautious answer of the set.
enum class Button { Ok, Yes, No, Cancel, TryAgain, Continue, Closed };

inline constexpr const char* kBoxTitle = "Korvex";

class UserPort {
public:
    virtual ~UserPort() = default;
    // Shows a modal box titled "Korvex" and returns the button pressed.
    virtual Button message(const std::string& text, Icon icon, Buttons buttons) = 0;
    // Lets the user pick a folder, starting at `folder`; true with the folder's path stored there.
    virtual bool browseForFolder(std::string& folder, const std::string& title) = 0;
    virtual void setProgressMaximum(int maximum) = 0;
    virtual void setProgressPosition(int position) = 0;
    virtual int progressPosition() const = 0;
    // Lets the window repaint and take input once.
    virtual void processEvents() = 0;
    // How a path or an entry name appears inside a box's text: escaped as list shows names on a
    // terminal (texts::shownInMessage), in a window as on a terminal, so that no hostile name can
    // drive the terminal, hide in a box or turn the text around it.
    virtual std::string shown(std::string_view pathOrName) const {
        return texts::shownInMessage(pathOrName);
    }
    // Whether a box with these buttons is answered without waiting for anyone (korvex-cli answers
    // from its options). Before any other box a command lets go of its archive, so that nobody's
    // pause keeps other commands out of it.
    virtual bool answersAtOnce(Buttons) const { return false; }
    // Asked after each entry a long command has finished: true stops the command there, with what
    // was done kept and reported. The window lets the user ask (its Cancel); korvex-cli never does.
    virtual bool stopRequested() { return false; }
    // Whether a report after a stop also says what was left undone. korvex-cli names what was left
    // in notes of its own.
    virtual bool tellsWhatWasLeft() const { return false; }
};

// The file list as the commands see it. Rows are addressed by a handle that stays valid while
// other rows come and go.
class FileListPort {
public:
    using RowId = unsigned long long;
    virtual ~FileListPort() = default;
    virtual int rowCount() const = 0;
    virtual RowId rowAt(int index) const = 0;
    // The "File Name" column and the "Path" column (the folder, ending in a separator).
    virtual std::string fileName(RowId row) const = 0;
    virtual std::string folder(RowId row) const = 0;
    virtual void removeRow(RowId row) = 0;
};

} // namespace korvex::commands
