#pragma once
// Jobs run one after another on a background thread, in the order they were handed in: the chains
// of startDetachedInTurn on either system.

#include <functional>

namespace korvex::platform {

// Queues the job; a background thread runs the queued jobs in turn and ends when none is left, and
// the next job starts another. False when no thread could be started: the job is dropped then.
bool runInTurn(std::function<void()> job);

} // namespace korvex::platform
