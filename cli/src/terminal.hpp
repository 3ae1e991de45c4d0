#pragma once
// The user's terminal: prompts go to the error stream so that the output stays clean for scripts;
// secrets are read without echo when the input is a terminal.

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "quorvane/protocol/auth_prompt.hpp"

namespace qv::cli {

/// Reads answers and secrets. The unlock agent's commands use a terminal whose questions go to the
/// user's own terminal through the agent's socket.
class Terminal {
 public:
  Terminal(std::istream& in, std::ostream& out, std::ostream& err, bool interactive);
  virtual ~Terminal() = default;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  /// The stream for results.
  [[nodiscard]] std::ostream& out() noexcept { return out_; }
  /// The stream for prompts, notices and failures.
  [[nodiscard]] std::ostream& err() noexcept { return err_; }
  /// Asks and reads one line; nothing at the end of the input.
  [[nodiscard]] virtual std::optional<std::string> readLine(const std::string& prompt);
  /// Asks and reads one line without echo (when the input is a terminal); nothing at the end of input.
  [[nodiscard]] virtual std::optional<std::string> readSecret(const std::string& prompt);
  /// Whether a person can be asked: the input is a terminal.
  [[nodiscard]] virtual bool canAsk() const;
  /// Asks a yes/no question; false at the end of input.
  [[nodiscard]] bool confirm(const std::string& question);

 private:
  std::istream& in_;
  std::ostream& out_;
  std::ostream& err_;
  bool interactive_;
};

/// Overwrites a text that held a secret.
void wipe(std::string& secret) noexcept;

/// Asks for authentication codes on the terminal.
class TerminalPrompt final : public AuthPrompt {
 public:
  explicit TerminalPrompt(Terminal& terminal) : terminal_(terminal) {}
  [[nodiscard]] Task<std::optional<std::string>> askForCode(const AuthPromptRequest& request) override;

 private:
  Terminal& terminal_;
};

}  // namespace qv::cli
