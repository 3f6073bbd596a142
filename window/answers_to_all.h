#pragma once
// A port that can offer "Yes to All" and "No to All" beside a question's Yes, No and Cancel, as
// the contents window's Extract asks about files that exist. The commands know three answers;
// the window keeps the fourth and fifth itself (ContentsPort), and a port that cannot offer them
// is asked the plain question.

#include "commands/user_port.h"

#include <string>

namespace korvex::window {

class AnswersToAll {
public:
    enum class Answer { Yes, YesToAll, No, NoToAll, Cancel, Closed };
    virtual Answer askWithToAll(const std::string& text, commands::Icon icon) = 0;

protected:
    ~AnswersToAll() = default;
};

} // namespace korvex::window
