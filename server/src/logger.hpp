#pragma once
// The server's operational log: one line per event on standard error. Callers pass only what is safe
// to keep (method names, codes, durations, ids); secrets never reach it.

#include <string_view>

namespace qv::server {

/// Queues one time-stamped line for standard error (thread-safe); a background thread writes the
/// queue at least every 50 ms.
void logLine(std::string_view text);

/// Writes the queued lines now.
void flushLog();

/// Turns the log off (tests and the fuzzer), or on again.
void setLogEnabled(bool enabled);

}  // namespace qv::server
