#pragma once
// The loop every batch command runs for one file: attempt it; on failure clear the archive's
// streams and ask Cancel / Try Again / Continue with the failure text, until it works, is skipped
// or the command is cancelled.

#include "commands/user_port.h"
#include "engine/archive.h"

#include <functional>
#include <string>

namespace korvex::commands {

enum class Attempt { Done, Skipped, Cancelled };

// failureText gets the system error text, taken right after the failed attempt.
Attempt attemptWithRetry(UserPort& user, engine::Archive& archive,
                         const std::function<bool()>& attempt,
                         const std::function<std::string(const std::string&)>& failureText);

} // namespace korvex::commands
