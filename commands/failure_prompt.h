#pragma once
// The loop every batch command runs for one file: attempt it; on failure clear the archive's
// streams and ask Cancel / Try Again / Continue with the failure text, until it works, is skipped
// or the command is cancelled.

#include "commands/user_port.h"
#include "engine/archive.h"

#include <functional>
#include <optional>
#include <string>

namespace korvex::commands {

// GivenUp: the archive holds a write it could not take back (Archive::notPutBack), so nothing
// is asked: the command can only end, and its journal takes it back whole.
enum class Attempt { Done, Skipped, Cancelled, GivenUp };

// What one try met: nothing when it worked, otherwise the failure.
using Failure = std::optional<engine::Error>;
// The failure of an operation on the archive that returned `done`.
inline Failure failureOf(const engine::Archive& archive, bool done) {
    return done ? std::nullopt : Failure(archive.error());
}

// failureText gets the failure the attempt met.
Attempt attemptWithRetry(UserPort& user, engine::Archive& archive,
                         const std::function<Failure()>& attempt,
                         const std::function<std::string(const engine::Error&)>& failureText);

} // namespace korvex::commands
