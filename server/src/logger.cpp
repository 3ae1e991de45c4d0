#include "logger.hpp"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

#include "quorvane/timestamp.hpp"

namespace qv::server {
namespace {
std::mutex logMutex;
std::atomic<bool> logEnabled{true};
}  // namespace

void setLogEnabled(bool enabled) { logEnabled = enabled; }

void logLine(std::string_view text) {
  if (!logEnabled) return;
  std::string line = Timestamp::now().toISOString();
  line += ' ';
  // Control characters would let a caller forge extra lines.
  for (char c : text) line += (static_cast<unsigned char>(c) < 0x20) ? '?' : c;
  line += '\n';
  std::lock_guard lock(logMutex);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace qv::server
