#pragma once
// The server's operational log: one line per event on standard error. Callers pass only what is safe
// to keep (method names, codes, durations, ids); secrets never reach it.

#include <string_view>

namespace qv::server {

/// Writes one time-stamped line to standard error (thread-safe).
void logLine(std::string_view text);

/// Turns the log off (tests and the fuzzer), or on again.
void setLogEnabled(bool enabled);

}  // namespace qv::server
