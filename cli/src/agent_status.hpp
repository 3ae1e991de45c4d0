#pragma once
// What a command knows of the unlock agent of its data directory, for `status` and `lock`.

#include <optional>
#include <string>

#include "quorvane/encoding/json.hpp"
#include "quorvane/encoding/timestamp.hpp"

namespace qv::cli {

/// The unlock agent as the running command sees it.
struct AgentStatus {
  enum class Kind {
    /// No agent runs for the data directory (or it could not be reached).
    None,
    /// The command runs in the agent.
    Serving,
    /// An agent runs for the data directory, but for another server: the command runs without it.
    OtherServer,
  };
  Kind kind = Kind::None;
  /// The agent's socket (where it would be when none runs); empty when the runtime directory is unusable.
  std::string socket;
  /// The agent's process and server.
  long pid = 0;
  std::string server;
  /// When the agent locks itself unless a command comes first; none when auto-lock is off.
  std::optional<Timestamp> locksAt;
};

/// The status as a JSON object: running, pid, server, socket, locksAt.
[[nodiscard]] Json agentStatusJson(const AgentStatus& status);
/// The status as one line of text.
[[nodiscard]] std::string describeAgent(const AgentStatus& status);

}  // namespace qv::cli
