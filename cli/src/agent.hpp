#pragma once
// The unlock agent: a background process of the user that keeps one data directory's App unlocked and
// runs the program's commands in it, one at a time, until it locks.

#include <optional>
#include <string>

#include "dispatch.hpp"

namespace qv::cli {

/// Reads `unlock --lock-after SECONDS`: whole seconds from 1 to a day; a usage failure otherwise.
[[nodiscard]] double parseLockAfter(const std::string& text);

/// Runs the agent for the invocation's data directory and server (the hidden command
/// `agent [--ready-fd FD] [--lock-after SECONDS]`): it reports "ok", "running" or "error: ..." on the
/// ready descriptor, then serves until it locks: after the auto-lock delay without a command, on `lock`
/// or a logout, on SIGTERM, SIGINT or SIGHUP. Returns the exit status.
int runAgent(const Invocation& call, const std::vector<Command>& commands);

}  // namespace qv::cli
