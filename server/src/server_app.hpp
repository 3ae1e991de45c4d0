#pragma once
// The whole server behind the HTTP layer: settings, store, mailer, sessions, logs and the operations.

#include <functional>
#include <memory>
#include <string_view>

#include "call.hpp"
#include "change_log.hpp"
#include "cleanup.hpp"
#include "config.hpp"
#include "dispatcher.hpp"
#include "logger.hpp"
#include "mailer.hpp"
#include "request_verifier.hpp"
#include "sessions.hpp"
#include "storage.hpp"

namespace qv::server {

/// Answers request bodies; safe to call from several threads at once.
class ServerApp {
 public:
  /// A server over a store and a mailer; `clock` gives the current time (injectable for tests).
  ServerApp(ServerConfig config, std::unique_ptr<Storage> storage, std::unique_ptr<Mailer> mailer,
            std::function<Timestamp()> clock = &Timestamp::now);

  /// Answers one request body.
  [[nodiscard]] HttpReply handle(std::string_view body) { return dispatcher_.handle(body); }
  /// The settings.
  [[nodiscard]] const ServerConfig& config() const noexcept { return config_; }
  /// The store.
  [[nodiscard]] Storage& storage() noexcept { return *storage_; }
  /// The current time as the server sees it.
  [[nodiscard]] Timestamp now() const { return clock_(); }
  /// Deletes expired sessions and stale records of addresses without an account.
  CleanupCounts cleanUp() { return server::cleanUp(services_); }
  /// Writes queued request log entries.
  void flushLogs() {
    requestLog_.flush();
    flushLog();
  }

 private:
  ServerConfig config_;
  std::unique_ptr<Storage> storage_;
  std::unique_ptr<Mailer> mailer_;
  std::function<Timestamp()> clock_;
  Sessions sessions_;
  ChangeLog changeLog_;
  RequestLog requestLog_;
  Services services_;
  RequestVerifier verifier_;
  Dispatcher dispatcher_;
};

}  // namespace qv::server
