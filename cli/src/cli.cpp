/*
 * Connects the commands to one App and lets plain sequential code use its coroutines. The
 * constructor wires the services; run() drives a task on the single io_context, waits for
 * follow-up work and prints the warnings the App collected. Loading, login and unlocking build on
 * each other: requireUnlocked() calls requireLogin(), which calls load(). Failures leave as
 * exceptions, and secrets held by these helpers are wiped before a failed unlock or a refused new
 * password is reported.
 */
#include "cli.hpp"

#include <iostream>

#include "quorvane/host/ajax_sender.hpp"
#include "quorvane/host/http_breach_service.hpp"
#include "quorvane/host/key_protector_choice.hpp"
#include "quorvane/host/native_platform.hpp"
#include "quorvane/host/sqlite_store.hpp"
#include "local_data.hpp"
#include "output.hpp"
#include "quorvane/app/password_strength.hpp"

namespace qv::cli {

Cli::Cli(CliOptions options, Terminal& terminal) : options_(std::move(options)), terminal_(terminal) {
  // The host's services, wired into the App: the SQLite store in the data directory, the chosen key
  // protector, HTTP to the server and to the breach service.
  setPlatform(std::make_shared<NativePlatform>(openLocalStore(options_.dataDir), "cli"));
  protector_ = chooseKeyProtector(options_.dataDir, options_.keyStore);
  AppOptions appOptions;
  appOptions.sender = std::make_shared<AjaxSender>(options_.server);
  appOptions.prompt = std::make_shared<TerminalPrompt>(terminal_);
  appOptions.keyProtector = protector_;
  appOptions.breachService = makeHttpBreachService(options_.breachService);
  app_ = std::make_unique<App>(loop_.get_executor(), appOptions);
}

// The App is destroyed by hand so that it goes while the platform is still set; plain member
// destruction would run only after setPlatform(nullptr).
Cli::~Cli() {
  app_.reset();
  setPlatform(nullptr);
}

void Cli::itemUsed(const std::string& itemId) {
  app().updateLastUsed(itemId);
  if (deferUsage_) {
    usageUnsaved_ = true;
    return;
  }
  run(app().save());
}

void Cli::flushUsage() {
  if (!usageUnsaved_) return;
  // Cleared before the save, so a failed save is not tried again by the next flush.
  usageUnsaved_ = false;
  if (!app().state().loggedIn()) return;
  try {
    run(app().save());
  } catch (const std::exception&) {
  }
}

void Cli::beginCommand(bool json) {
  options_.json = json;
  sessionNoticed_ = false;
}

// Blocks until the task has finished and rethrows its failure. The completion handler writes to
// locals by reference, which holds because the loop below does not end before done is set.
void Cli::drive(Task<void> task) {
  bool done = false;
  std::exception_ptr failure;
  boost::asio::co_spawn(loop_, std::move(task), [&](std::exception_ptr e) {
    failure = e;
    done = true;
  });
  // An io_context that ran out of work stays stopped. Without the restart, run_one() would return
  // at once and the loop would spin without ever running the task.
  loop_.restart();
  // Transfers run on other threads: the guard keeps the loop waiting for their answers. Only until the
  // task is done: a pending publication timer must not hold the command up.
  auto guard = boost::asio::make_work_guard(loop_);
  while (!done) loop_.run_one();
  if (failure) std::rethrow_exception(failure);
}

// When the task itself throws, the steps below are skipped, and errors the App has collected stay
// in its state for the next successful run.
void Cli::run(Task<void> task) {
  drive(std::move(task));
  drive(app_->idle());
  // Failures of work the App started on its own are reported, not thrown; an ended session once.
  for (const Err& error : app_->state().errors)
    if (!endsSession(error)) terminal_.err() << "warning: " << printable(error.message(), true) << "\n";
  // Emptied after printing, so the next run does not repeat these warnings.
  app_->setState([](AppState& s) { s.errors.clear(); });
  if (app_->state().sessionExpired && !sessionNoticed_) {
    sessionNoticed_ = true;
    terminal_.err() << "warning: " << sessionEndedMessage() << "\n";
  }
}

bool endsSession(const Err& error) {
  return error.is(ErrorCode::INVALID_SESSION) || error.is(ErrorCode::SESSION_EXPIRED);
}

std::string sessionEndedMessage() {
  return "The server no longer accepts this device's session (it expired or was ended elsewhere). Your local "
         "data "
         "and unsynchronized changes are kept; log in again to continue: quorvane-cli login EMAIL";
}

void Cli::print(const Json& value) {
  out() << printableJson(marshal(value)) << "\n" << std::flush;
}

void Cli::done(const std::string& message, Json details) {
  if (!json()) {
    out() << printable(message, true) << "\n";
    return;
  }
  Json result = Json::object();
  result["ok"] = true;
  result["message"] = message;
  // Copied last, so a member of details named "ok" or "message" replaces the one set above.
  if (details.isObject())
    for (auto& [key, value] : details.asObject()) result[key] = std::move(value);
  print(result);
}

// Uses drive() rather than run(), so nothing is printed as a warning here. The loaded_ mark is set
// only after success, which lets a later call try again.
void Cli::load() {
  if (loaded_) return;
  try {
    drive(app_->load());
  } catch (const Failure& e) {
    if (!isLocalDatabaseFailure(e.what())) throw;
    throw Failure(damagedStoreMessage(options_.dataDir / DATABASE_FILE_NAME, e.what()));
  }
  loaded_ = true;
}

void Cli::requireLogin() {
  load();
  if (!app_->state().loggedIn()) throw Failure("Not logged in. Log in first: quorvane-cli login EMAIL");
}

void Cli::requireUnlocked() {
  requireLogin();
  if (!app_->state().locked()) return;
  const std::string email = app_->state().account ? app_->state().account->email : std::string();
  std::string password = askSecret("Master password for " + email + ": ");
  std::exception_ptr failure;
  // The exception is held back so that the password is wiped on success and failure alike before
  // anything is thrown.
  try {
    run(app_->unlock(password));
  } catch (...) {
    failure = std::current_exception();
  }
  wipe(password);
  if (failure) rethrowWithPasswordMessage(failure);
}

// Must be given a non-null exception. The replaced error keeps its code, so callers can still tell
// the cases apart; everything else passes through unchanged.
void rethrowWithPasswordMessage(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const Err& e) {
    // A wrong master password shows itself as a failed decryption.
    if (e.code() == ErrorCode::DECRYPTION_FAILED || e.code() == ErrorCode::INVALID_CREDENTIALS)
      throw Err(*e.code(), "Wrong master password. Please try again!");
    throw;
  }
}

std::string Cli::askSecret(const std::string& prompt) {
  std::optional<std::string> secret = terminal_.readSecret(prompt);
  if (!secret) throw Failure("No input.");
  return std::move(*secret);
}

void Cli::confirmOrStop(const Args& args, const std::string& question) {
  if (args.flag("yes")) return;
  // A script must say so: a line it happens to pipe in is no answer.
  if (json() || !terminal_.canAsk())
    throw Failure(printable(question, true) + "\nNot confirmed; nothing was changed. Without a terminal (or with --json), add --yes to confirm.");
  if (!terminal_.confirm(question)) throw Failure("Not confirmed; nothing was changed.");
}

std::string Cli::askNewPassword(const Args& args) {
  std::string first = askSecret("New master password: ");
  std::string second = askSecret("Repeat the master password: ");
  const bool same = first == second;
  wipe(second);
  if (!same) {
    wipe(first);
    throw Failure("The passwords do not match.");
  }
  if (first.empty()) throw Failure("The master password must not be empty.");
  // A score of 2 needs --allow-weak or a yes at the terminal; a score of 3 passes without a
  // question.
  if (!args.flag("allow-weak") && passwordStrengthScore(first) < 3) {
    // A weak master password is refused by scripts and confirmed by people.
    terminal_.err() << "Warning: this master password is weak: it could be guessed. A longer one (several "
                       "unrelated words, or quorvane-cli generate --words 5) is much safer.\n";
    // Without a terminal the question is skipped and counts as a no.
    const bool accepted = terminal_.canAsk() && terminal_.confirm("Use it anyway?");
    if (!accepted) {
      wipe(first);
      throw Failure(terminal_.canAsk()
                        ? "Not confirmed; choose a stronger master password."
                        : "The master password is weak; choose a stronger one, or add --allow-weak to use it anyway.");
    }
  }
  return first;
}

}  // namespace qv::cli
