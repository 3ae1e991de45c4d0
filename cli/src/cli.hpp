#pragma once
// One run of the command-line client: the App over the local store and the server, and the helpers
// the commands share (running App operations to completion, logging in and unlocking on demand).

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "agent_status.hpp"
#include "args.hpp"
#include "quorvane/app/app.hpp"
#include "quorvane/app/key_protector.hpp"
#include "quorvane/encoding/json.hpp"
#include "quorvane/host/http_breach_service.hpp"
#include "terminal.hpp"

namespace qv::cli {

/// Settings of a run.
struct CliOptions {
  /// The server's endpoint (a URL ending in "/server/").
  std::string server = "http://127.0.0.1:8080/server/";
  /// Where the local store and the session key file live.
  std::filesystem::path dataDir;
  /// Results as JSON (one value per command) instead of text.
  bool json = false;
  /// Base address of the password-breach range service the audit asks.
  std::string breachService = std::string(DEFAULT_BREACH_SERVICE_URL);
  /// Where the session key's sealing key is kept: "auto", "secret-service" or "file".
  std::string keyStore = "auto";
};

/// A command: its name, how to call it, what it does, which options are flags, and its body.
struct Command {
  std::string name;
  std::string usage;
  std::string summary;
  std::set<std::string> flags;
  std::set<std::string> options;
  std::function<int(class Cli&, const Args&)> run;
};

/// The commands of each area.
[[nodiscard]] std::vector<Command> accountCommands();
[[nodiscard]] std::vector<Command> itemCommands();
[[nodiscard]] std::vector<Command> orgCommands();
[[nodiscard]] std::vector<Command> vaultCommands();
[[nodiscard]] std::vector<Command> toolCommands();
[[nodiscard]] std::vector<Command> exchangeCommands();
[[nodiscard]] std::vector<Command> settingsCommands();
[[nodiscard]] std::vector<Command> mfaCommands();

/// Rethrows a failure; a wrong master password (a failed decryption or refused proof) gets its message.
[[noreturn]] void rethrowWithPasswordMessage(std::exception_ptr failure);

/// True for the server's refusals of a session (expired or revoked).
[[nodiscard]] bool endsSession(const Err& error);
/// What the user is told once when the server no longer accepts the session.
[[nodiscard]] std::string sessionEndedMessage();

/// The state of one run.
class Cli {
 public:
  Cli(CliOptions options, Terminal& terminal);
  ~Cli();

  [[nodiscard]] App& app() { return *app_; }
  [[nodiscard]] Terminal& term() { return terminal_; }
  [[nodiscard]] std::ostream& out() { return terminal_.out(); }
  [[nodiscard]] const CliOptions& options() const { return options_; }
  [[nodiscard]] const KeyProtector& keyProtector() const { return *protector_; }
  /// Whether results are printed as JSON.
  [[nodiscard]] bool json() const noexcept { return options_.json; }
  /// Starts another command on the same App (the unlock agent runs many): its output choice, and the
  /// once-per-command notices again.
  void beginCommand(bool json);
  /// The unlock agent of the data directory, as this command sees it.
  [[nodiscard]] const AgentStatus& agent() const noexcept { return agent_; }
  void setAgent(AgentStatus agent) { agent_ = std::move(agent); }
  /// Records that an item was used: saved at once, or, once `deferUsageSaves` was called (the unlock
  /// agent, which lives on), by a later `flushUsage` or any other save.
  void itemUsed(const std::string& itemId);
  void deferUsageSaves() noexcept { deferUsage_ = true; }
  /// Whether usage data waits to be saved.
  [[nodiscard]] bool usageUnsaved() const noexcept { return usageUnsaved_; }
  /// Saves usage data that waits; a failure loses only that (usage data is a convenience).
  void flushUsage();
  /// Forgets that usage data waits (the state was read again from the store).
  void dropUnsavedUsage() noexcept { usageUnsaved_ = false; }
  /// Prints a JSON result (one line).
  void print(const Json& value);
  /// Reports a finished action: the message as a line of text, or with --json an object with "ok",
  /// "message" and the members of `details`.
  void done(const std::string& message, Json details = Json::object());

  /// Runs an App operation on the loop until it completes, then lets the work it started finish.
  void run(Task<void> task);
  template <class T>
  [[nodiscard]] T run(Task<T> task) {
    std::optional<T> result;
    auto wrapper = [](Task<T> inner, std::optional<T>& out) -> Task<void> {
      out = co_await std::move(inner);
    };
    run(wrapper(std::move(task), result));
    return std::move(*result);
  }
  /// Loads the stored state (once).
  void load();
  /// Fails unless a session is stored.
  void requireLogin();
  /// Logs in if needed, then opens the account with the master password (asked for) when locked.
  void requireUnlocked();
  /// Asks for a secret; fails when the input ends.
  [[nodiscard]] std::string askSecret(const std::string& prompt);
  /// Asks before an action that cannot be undone (unless --yes was given); fails when not confirmed, and
  /// without a terminal or with --json (where only --yes confirms).
  void confirmOrStop(const Args& args, const std::string& question);
  /// Asks twice for a new master password; fails when they differ or it is empty. A weak one (strength
  /// below 3) is used only when confirmed on a terminal or with --allow-weak.
  [[nodiscard]] std::string askNewPassword(const Args& args);

 private:
  void drive(Task<void> task);

  CliOptions options_;
  Terminal& terminal_;
  boost::asio::io_context loop_;
  std::shared_ptr<KeyProtector> protector_;
  std::unique_ptr<App> app_;
  bool loaded_ = false;
  bool sessionNoticed_ = false;
  bool deferUsage_ = false;
  bool usageUnsaved_ = false;
  AgentStatus agent_;
};

}  // namespace qv::cli
