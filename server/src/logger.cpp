#include "logger.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "quorvane/encoding/timestamp.hpp"

namespace qv::server {
namespace {

constexpr auto kFlushInterval = std::chrono::milliseconds(50);
constexpr std::size_t kFlushSize = 64 * 1024;

std::atomic<bool> logEnabled{true};

/// Lines wait in memory and a background thread writes them at most `kFlushInterval` later, so that a
/// busy server does not pay a write to standard error for every request.
class LineWriter {
 public:
  void add(std::string_view line) {
    std::unique_lock lock(mutex_);
    if (!started_) {
      started_ = true;
      std::thread([this] { run(); }).detach();
    }
    pending_.append(line);
    if (pending_.size() >= kFlushSize) wake_.notify_one();
  }

  /// Writes what waits.
  void flush() {
    // Taking the pending lines and writing them happen under one lock, so two flushes keep their order.
    std::lock_guard writing(writeMutex_);
    std::string out;
    {
      std::lock_guard lock(mutex_);
      out.swap(pending_);
    }
    if (out.empty()) return;
    std::fwrite(out.data(), 1, out.size(), stderr);
    std::fflush(stderr);
  }

 private:
  void run() {
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        wake_.wait_for(lock, kFlushInterval, [this] { return pending_.size() >= kFlushSize; });
      }
      flush();
    }
  }

  std::mutex mutex_;
  std::mutex writeMutex_;
  std::condition_variable wake_;
  std::string pending_;
  bool started_ = false;
};

// Never destroyed: the writer thread may still run while the process exits.
LineWriter& writer() {
  static auto* instance = new LineWriter();
  return *instance;
}

}  // namespace

void setLogEnabled(bool enabled) { logEnabled = enabled; }

void logLine(std::string_view text) {
  if (!logEnabled) return;
  std::string line = Timestamp::now().toISOString();
  line.reserve(line.size() + text.size() + 2);
  line += ' ';
  // Control characters would let a caller forge extra lines.
  for (char c : text) line += (static_cast<unsigned char>(c) < 0x20) ? '?' : c;
  line += '\n';
  writer().add(line);
}

void flushLog() { writer().flush(); }

}  // namespace qv::server
