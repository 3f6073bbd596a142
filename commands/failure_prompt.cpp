#include "commands/failure_prompt.h"

#include "platform/error.h"

namespace korvex::commands {

Attempt attemptWithRetry(UserPort& user, engine::Archive& archive,
                         const std::function<bool()>& attempt,
                         const std::function<std::string(const std::string&)>& failureText) {
    for (;;) {
        if (attempt()) return Attempt::Done;
        const std::string errorText = platform::lastErrorText(); // before any other system call
        archive.clearErrors();
        const Button answer =
            user.message(failureText(errorText), Icon::Warning, Buttons::CancelTryContinue);
        if (answer == Button::TryAgain) continue;
        return answer == Button::Continue ? Attempt::Skipped : Attempt::Cancelled;
    }
}

} // namespace korvex::commands
