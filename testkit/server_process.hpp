#pragma once
// A real quorvane-server process for end-to-end tests: started on a free loopback port with an outbox,
// stopped (or killed) on demand, and the codes it mails.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "quorvane/protocol/auth_prompt.hpp"

namespace qv::e2e {

/// A running server.
class ServerProcess {
 public:
  /// Starts the server program `binary` with its data and outbox under `dir`, plus any extra arguments.
  ServerProcess(std::filesystem::path binary, std::filesystem::path dir, std::vector<std::string> extra = {});
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  /// The endpoint ("http://127.0.0.1:PORT/server/").
  [[nodiscard]] const std::string& endpoint() const noexcept { return endpoint_; }
  /// The process id.
  [[nodiscard]] pid_t pid() const noexcept { return pid_; }
  /// The outbox directory.
  [[nodiscard]] const std::filesystem::path& outbox() const noexcept { return outbox_; }
  /// Kills the process at once (SIGKILL).
  void kill();
  /// Starts it again on the same data and the same address (endpoint).
  void restart();
  /// What the server wrote to its standard output and error so far.
  [[nodiscard]] std::string log() const;
  /// The code in the newest mail to an address, waiting up to a few seconds for it.
  [[nodiscard]] std::string latestCode(const std::string& email) const;

 private:
  void start();

  std::filesystem::path binary_;
  std::filesystem::path dir_;
  std::filesystem::path outbox_;
  std::vector<std::string> extra_;
  pid_t pid_ = -1;
  std::string endpoint_;
  std::string port_;
};

/// Answers code prompts with the newest code mailed to the prompt's address.
class OutboxPrompt final : public AuthPrompt {
 public:
  explicit OutboxPrompt(const ServerProcess& server) : server_(server) {}
  [[nodiscard]] Task<std::optional<std::string>> askForCode(const AuthPromptRequest& request) override;
  /// When set, the prompt is cancelled instead.
  bool cancel = false;
  /// How many codes were asked for.
  int asked = 0;

 private:
  const ServerProcess& server_;
};

}  // namespace qv::e2e
