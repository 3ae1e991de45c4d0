#pragma once
// The program's side of the unlock agent: finding the agent of a data directory, running a command in
// it, starting it and stopping it.

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "agent_socket.hpp"
#include "agent_status.hpp"
#include "dispatch.hpp"

namespace qv::cli {

/// A connection to an agent that has said who it is.
struct AgentLink {
  Fd fd;
  /// The agent as it describes itself (kind Serving when it serves this program's server).
  AgentStatus status;
};

/// Connects to the agent listening at `socket`; none when none listens, it is not this user's or it is
/// stopping. A busy agent is waited for (told on `notices` after a while); one that does not answer in
/// minutes is a failure, never a reason to run without it.
[[nodiscard]] std::optional<AgentLink> reachAgent(const std::filesystem::path& socket,
                                                  std::ostream* notices = nullptr);

/// Runs a command in the agent: its output is written to the terminal and its questions are answered
/// from it. Returns the command's exit status.
int runInAgent(AgentLink& link, const std::string& command, const std::vector<std::string>& words, bool json,
               Terminal& terminal);

/// Runs a command line: in the agent of its data directory when one runs for its server, otherwise in
/// this process. Returns the exit status.
int runCommandLine(const Command& command, const Invocation& call, Terminal& terminal);

/// Starts the agent for this run's data directory and server (stopping one for another server first),
/// then unlocks in it: the master password is asked for on this terminal and sent through the socket
/// only. `lockAfter`: seconds without a command before it locks, instead of the auto-lock setting.
int unlockInAgent(Cli& cli, const std::optional<std::string>& lockAfter);

/// Asks the agent that `status` describes to lock and stop, and waits until it has.
void stopAgent(const AgentStatus& status);

}  // namespace qv::cli
