#pragma once
// Identifiers for log entries and request contexts, which the server makes for every request.

#include <string>

namespace qv::server {

/// A random version-4 UUID for a log entry. Drawn from a per-thread supply that the secure generator
/// refills a few kilobytes at a time: a draw from the generator costs more than the rest of a small
/// request's bookkeeping. Only for identifiers that protect nothing; records keep `uuid()`.
[[nodiscard]] std::string logId();

}  // namespace qv::server
