/*
 * Turns one file's failure into a decision for the whole batch: repeat the attempt, skip it or
 * end.
 */
#include "commands/failure_prompt.h"

namespace korvex::commands {

Attempt attemptWithRetry(UserPort& user, engine::Archive& archive,
                         const std::function<Failure()>& attempt,
                         const std::function<std::string(const engine::Error&)>& failureText) {
    for (;;) {
        const Failure failure = attempt();
        if (!failure) return Attempt::Done;
        if (archive.notPutBack()) return Attempt::GivenUp;
        // The failure is held as a value, so its text can still be built after the archive's
        // errors are cleared.
        archive.clearErrors();
        const Button answer =
            user.message(failureText(*failure), Icon::Warning, Buttons::CancelTryContinue);
        if (answer == Button::TryAgain) continue;
        return answer == Button::Continue ? Attempt::Skipped : Attempt::Cancelled;
    }
}

} // namespace korvex::commands
