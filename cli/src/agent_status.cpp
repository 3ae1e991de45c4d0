/*
 * Renders an AgentStatus in two forms, a JSON object for programs and a sentence for people. Both
 * depend on its kind: pid and server are given when an agent runs, for this server or another.
 */
#include "agent_status.hpp"

#include <algorithm>
#include <cmath>

namespace qv::cli {

Json agentStatusJson(const AgentStatus& status) {
  Json result = Json::object();
  // An agent for another server gives running true and serving false.
  result["running"] = status.kind != AgentStatus::Kind::None;
  result["serving"] = status.kind == AgentStatus::Kind::Serving;
  result["socket"] = status.socket.empty() ? Json(nullptr) : Json(status.socket);
  result["pid"] = status.kind == AgentStatus::Kind::None ? Json(nullptr) : Json(static_cast<double>(status.pid));
  result["server"] = status.kind == AgentStatus::Kind::None ? Json(nullptr) : Json(status.server);
  result["locksAt"] = status.locksAt ? Json(status.locksAt->toISOString()) : Json(nullptr);
  return result;
}

std::string describeAgent(const AgentStatus& status) {
  switch (status.kind) {
    case AgentStatus::Kind::None:
      return "not running: each command asks for the master password (quorvane-cli unlock starts one)";
    case AgentStatus::Kind::OtherServer:
      return "running (pid " + std::to_string(status.pid) + ") for another server, " + status.server +
             "; commands for this server run without it";
    case AgentStatus::Kind::Serving:
      break;
  }
  std::string text = "running (pid " + std::to_string(status.pid) + "), unlocked; ";
  if (!status.locksAt) return text + "auto-lock is off: it locks on quorvane-cli lock";
  // A lock time already past counts as 0 instead of a negative number. With 90,000 ms left, 1.5 is
  // rounded up to "2 min"; with 30,000 ms, 0.5 is below 1 and reads "less than a minute".
  const double minutes =
      std::max(0.0, static_cast<double>(status.locksAt->millis() - Timestamp::now().millis()) / 60000.0);
  const long whole = std::lround(std::ceil(minutes));
  return text + "locks at " + status.locksAt->toISOString() + " (in " +
         (minutes < 1 ? std::string("less than a minute") : std::to_string(whole) + " min") +
         ") unless a command comes first";
}

}  // namespace qv::cli
