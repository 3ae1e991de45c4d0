// Account commands: sign-up, login, logout, status, synchronisation, password and e-mail changes.

#include <iostream>

#include "agent.hpp"
#include "agent_client.hpp"
#include "cli.hpp"
#include "local_data.hpp"
#include "output.hpp"
#include "quorvane/encoding/text.hpp"

namespace qv::cli {
namespace {

// Runs the e-mail factor for an address and returns its verified answer.
AuthRequestResult verifyEmail(Cli& cli, const std::string& email, AuthPurpose purpose, std::int64_t method = 0) {
  // The method is an index counted from 0; callers that pass none get the first one.
  AuthRequestOptions options;
  options.purpose = purpose;
  options.email = email;
  options.authenticatorIndex = method;
  try {
    return cli.run(cli.app().auth().authenticate(options));
  } catch (const Err& e) {
    // A session that ended is not sent again: the second try goes without it.
    if (!endsSession(e)) throw;
    // Sent with the same options and not guarded again, so a failure of this second try reaches
    // the caller as it is.
    return cli.run(cli.app().auth().authenticate(options));
  }
}

// The address is verified before a password is asked for, so nobody chooses a password for an
// account that cannot be created. The token from that check is what signup passes on to the App.
int signup(Cli& cli, const Args& args) {
  const std::string& email = args.at(0, "EMAIL");
  cli.load();
  if (cli.app().state().loggedIn()) throw Failure("Already logged in; log out first.");
  const AuthRequestResult verified = verifyEmail(cli, email, AuthPurpose::Login);
  // The account status comes with the verified answer, so this can be checked only after the
  // e-mail step.
  if (verified.accountStatus == AccountStatus::Active)
    throw Failure("An account with this address exists already. Log in instead: quorvane-cli login " + email);
  std::string password = cli.askNewPassword(args);
  const std::string name = args.value("name").value_or(std::string());
  // Both App calls share one try block: whichever fails, the password is wiped before the failure
  // leaves the function.
  std::exception_ptr failure;
  try {
    cli.run(cli.app().signup(email, password, name, verified.token));
    cli.run(cli.app().initDeviceInfo());
  } catch (...) {
    failure = std::current_exception();
  }
  wipe(password);
  if (failure) std::rethrow_exception(failure);
  cli.done("Signed up and logged in as " + email + ".");
  return 0;
}

// Runs in a fixed order: local state, device id, first login method, then the master password.
// Each step can stop the command before the next one asks the user for anything.
int login(Cli& cli, const Args& args) {
  const std::string& email = args.at(0, "EMAIL");
  cli.load();
  const AppState& here = cli.app().state();
  // Logging in again as the same account (its session ended) keeps the local data and its changes.
  if (here.loggedIn() && here.account && toLowerCase(here.account->email) != toLowerCase(email))
    throw Failure("Logged in as " + here.account->email + "; log out first.");
  std::int64_t method = 0;
  if (const auto given = args.value("method")) {
    try {
      // Users count from 1 and the App from 0: "2" becomes 1. Both "0" and text without a number
      // end as -1 and are refused below, as is anything above 100.
      method = std::stoll(*given) - 1;
    } catch (const std::exception&) {
      method = -1;
    }
    if (method < 0 || method > 99) throw UsageError("--method is the number of a login method (1 is the first)");
  }
  // The device needs its id before the server is asked: a trusted device is known by it, and a device
  // trusted at this login is recorded under it.
  cli.run(cli.app().initDeviceInfo());
  AuthRequestResult verified;
  try {
    verified = verifyEmail(cli, email, AuthPurpose::Login, method);
  } catch (const Err& e) {
    // Cancelled at the code: the user may not have that factor at hand.
    if (!e.is(ErrorCode::AUTHENTICATION_FAILED) || cli.json()) throw;
    // Adding 2 turns the index into the user's number for the next method: after index 0 fails,
    // the hint says --method 2.
    throw Failure(std::string(e.what()) + "\nTo use another of your login methods: quorvane-cli login " + email +
                  " --method " + std::to_string(method + 2) + " (the numbers wrap around).");
  }
  // Any status other than Active ends here, before the master password is asked for.
  if (verified.accountStatus != AccountStatus::Active)
    throw Failure("There is no account for this address. Sign up instead: quorvane-cli signup " + email);
  std::string password = cli.askSecret("Master password: ");
  // Stays empty unless the user asked for trust and the device does not have it yet. An empty
  // value means that no choice was made, which is different from false.
  std::optional<bool> trust;
  if (!verified.deviceTrusted && args.flag("trust-device")) trust = true;
  std::exception_ptr failure;
  try {
    cli.run(cli.app().login(email, password, verified.token, trust));
  } catch (...) {
    failure = std::current_exception();
  }
  wipe(password);
  // A failed login leaves everything local as it was.
  if (failure) rethrowWithPasswordMessage(failure);
  cli.done("Logged in as " + email + ".");
  return 0;
}

// Being logged out already counts as success, so scripts can call this repeatedly. With --force
// the vaults are not opened, and no password is asked for.
int logout(Cli& cli, const Args& args) {
  cli.load();
  if (!cli.app().state().loggedIn()) {
    cli.done("Not logged in.");
    return 0;
  }
  const bool force = args.flag("force");
  // Unsent changes can only be found (and uploaded) with the vaults open.
  if (!force && cli.app().state().locked() && !cli.app().state().vaults.empty()) cli.requireUnlocked();
  // Taken before the logout, because the closing message needs to know whether there were changes
  // to discard.
  const std::vector<std::string> pending = cli.app().vaultsWithUnsyncedChanges();
  try {
    // Without --force the App may refuse; that refusal is passed on with the way round it
    // appended.
    cli.run(cli.app().logout(force));
  } catch (const Failure& e) {
    throw Failure(std::string(e.what()) + "\nTo log out anyway: quorvane-cli logout --force");
  }
  // The loss is mentioned only when --force was given and changes were found; a forced logout with
  // nothing pending reads like a normal one.
  cli.done(force && !pending.empty() ? "Logged out; the unsynchronised changes were discarded."
                                     : "Logged out.");
  return 0;
}

// Needs no login and asks for no password: it reads the stored state and sends no request itself,
// so the offline mark and last sync time describe earlier activity.
int status(Cli& cli, const Args&) {
  cli.load();
  const AppState& state = cli.app().state();
  // The JSON object has the same members whether or not someone is logged in, with null for a
  // missing e-mail or sync time. The text form stops early instead.
  if (cli.json()) {
    Json result = Json::object();
    result["server"] = cli.options().server;
    result["dataDir"] = cli.options().dataDir.string();
    result["keyStore"] = cli.keyProtector().name();
    result["loggedIn"] = state.loggedIn();
    result["locked"] = state.locked();
    result["email"] = state.account ? Json(state.account->email) : Json(nullptr);
    result["vaults"] = state.vaults.size();
    result["orgs"] = state.orgs.size();
    result["lastSync"] = state.stats.lastSync ? Json(state.stats.lastSync->toISOString()) : Json(nullptr);
    result["offline"] = state.offline;
    result["agent"] = agentStatusJson(cli.agent());
    cli.print(result);
    return 0;
  }
  std::ostream& out = cli.out();
  out << "Server: " << cli.options().server << "\n";
  out << "Data directory: " << cli.options().dataDir.string() << "\n";
  out << "Session key protection: " << cli.keyProtector().description() << "\n";
  out << "Unlock agent: " << describeAgent(cli.agent()) << "\n";
  if (!state.loggedIn()) {
    out << "Not logged in.\n";
    return 0;
  }
  out << "Logged in as: " << printable(state.account ? state.account->email : std::string("?")) << "\n";
  out << "Vaults: " << state.vaults.size() << ", organizations: " << state.orgs.size() << "\n";
  out << "Last sync: " << (state.stats.lastSync ? state.stats.lastSync->toISOString() : std::string("never"))
      << "\n";
  if (state.offline) out << "Offline: the last request could not reach the server.\n";
  return 0;
}

// Vault failures are read from the vaults after the run rather than caught, so one failing vault
// does not hide the results of the others. The exit code is 0 only when no vault carries an error.
int sync(Cli& cli, const Args&) {
  cli.requireUnlocked();
  cli.run(cli.app().synchronize());
  const AppState& state = cli.app().state();
  Json details = Json::object();
  // Set before the outcome is known, so the conflict count is part of both the success and the
  // failure result.
  details["conflicts"] = state.syncConflicts;
  std::string message = "Synchronized " + std::to_string(state.vaults.size()) + " vault(s).";
  if (state.syncConflicts > 0)
    message +=
        " " + std::to_string(state.syncConflicts) +
        " edit(s) conflicted with another device's and were merged: the later edit won, the other version "
        "is in the item's history (quorvane-cli history ITEM lists it).";
  // Failures are gathered in two forms: lines made printable for the terminal, and raw values for
  // JSON, which print() makes printable as a whole.
  std::vector<std::string> failed;
  Json failures = Json::array();
  for (const Vault& vault : cli.app().state().vaults) {
    if (!vault.error) continue;
    failed.push_back("\"" + printable(vault.label()) + "\": " + printable(vault.error->message()));
    Json entry = Json::object();
    entry["vault"] = vault.label();
    // An error without a code is reported as "error", so the member is always a string.
    entry["code"] = vault.error->code() ? std::string(wireText(*vault.error->code())) : std::string("error");
    entry["message"] = vault.error->message();
    failures.push_back(std::move(entry));
  }
  if (failed.empty()) {
    cli.done(message, std::move(details));
    return 0;
  }
  // A vault that could not be synchronised is a failed synchronisation: its changes are still only here.
  if (cli.json()) {
    // Printed directly rather than through done(), which would put a success message in front.
    // This result carries "ok", "conflicts" and "failed", but no "message".
    details["ok"] = false;
    details["failed"] = std::move(failures);
    cli.print(details);
  } else {
    for (const std::string& line : failed) cli.term().err() << "error: " << line << "\n";
    cli.term().err() << failed.size() << " vault(s) could not be synchronized; their changes are kept here and "
                        "go up with the next successful sync.\n";
  }
  return 1;
}

// Outside the agent: starts it and unlocks there. In it: asks for the master password when locked.
int unlock(Cli& cli, const Args& args) {
  const std::optional<std::string> lockAfter = args.value("lock-after");
  // The parsed result is dropped: the call only checks the value before an agent is involved. The
  // original text is what goes on to unlockInAgent.
  if (lockAfter) (void)parseLockAfter(*lockAfter);
  if (cli.agent().kind != AgentStatus::Kind::Serving) return unlockInAgent(cli, lockAfter);
  // Read before requireUnlocked(), after which the account is open in either case and the two
  // messages could no longer be told apart.
  const bool wasLocked = cli.app().state().loggedIn() && cli.app().state().locked();
  cli.requireUnlocked();
  cli.done((wasLocked ? "Unlocked and synchronized " + std::to_string(cli.app().state().vaults.size()) + " vault(s)"
                      : std::string("Already unlocked")) +
           "; later commands run in the unlock agent without asking for the master password, until "
           "quorvane-cli lock or the auto-lock (quorvane-cli status tells when).");
  return 0;
}

// The agent kind decides who holds the keys: this process, an agent for another server, or nobody.
// No stored state is loaded, as none of the three cases needs it.
int lock(Cli& cli, const Args&) {
  switch (cli.agent().kind) {
    case AgentStatus::Kind::Serving:
      // The command runs inside the agent here, so the App to lock is its own.
      cli.app().lock();
      cli.done("Locked: the unlock agent forgot every key and stopped; the next command asks for the master "
               "password.");
      return 0;
    case AgentStatus::Kind::OtherServer:
      // That agent is a separate process, out of reach of this App, so it is stopped through its
      // recorded status.
      stopAgent(cli.agent());
      cli.done("Locked: the unlock agent (for " + cli.agent().server + ") forgot every key and stopped.");
      return 0;
    case AgentStatus::Kind::None:
      break;
  }
  cli.done("Nothing to lock: no unlock agent runs for this data directory, and without one no key outlives a "
           "command.");
  return 0;
}

// Works without a login, since the user cannot give the old password. Control of the address is
// proven first, then the user accepts the loss, and only then is a new password asked for.
int recover(Cli& cli, const Args& args) {
  const std::string& email = args.at(0, "EMAIL");
  cli.load();
  const AuthRequestResult verified = verifyEmail(cli, email, AuthPurpose::Recover);
  cli.term().err() << "Recovery replaces the account's keys: the data in its private vault is lost, and "
                      "organizations you own are re-keyed.\n";
  // There is no --yes for this question, so recovery needs an answer each time. Nothing has been
  // replaced up to this point.
  if (!cli.term().confirm("Go on?")) throw Failure("Not confirmed; nothing was changed.");
  std::string password = cli.askNewPassword(args);
  std::exception_ptr failure;
  try {
    // The new password and the token from the Recover check go together; a token obtained for
    // login is not used here.
    cli.run(cli.app().recoverAccount(email, password, verified.token));
  } catch (...) {
    failure = std::current_exception();
  }
  wipe(password);
  if (failure) std::rethrow_exception(failure);
  cli.done("Account recovered; logged in as " + email + ".");
  return 0;
}

// Needs a login but not an unlocked account, because the current password is asked for in any case
// and handed to the App along with the new one.
int changePassword(Cli& cli, const Args& args) {
  cli.requireLogin();
  std::string current = cli.askSecret("Current master password: ");
  std::string next;
  std::exception_ptr failure;
  try {
    // Asked inside the try block so that a mismatch, an empty entry or a refused weak password
    // still leads to wiping the current one.
    next = cli.askNewPassword(args);
    cli.run(cli.app().changePassword(current, next));
  } catch (...) {
    failure = std::current_exception();
  }
  wipe(current);
  wipe(next);
  // Turns a failed decryption or refused proof into the wrong-password message, which here means
  // the current password.
  if (failure) rethrowWithPasswordMessage(failure);
  cli.done("Master password changed.");
  return 0;
}

int changeEmail(Cli& cli, const Args& args) {
  const std::string& email = args.at(0, "NEW_EMAIL");
  // The account is opened first; if it is locked, this is where the master password is asked for.
  cli.requireUnlocked();
  cli.run(cli.app().changeEmail(email));
  cli.done("E-mail address changed to " + email + ".");
  return 0;
}

int deleteAccount(Cli& cli, const Args&) {
  cli.requireUnlocked();
  // The word must match exactly: "delete" or an ended input stops the command. No option skips
  // this, unlike the --yes of reset.
  const std::optional<std::string> word =
      cli.term().readLine("This deletes the account and all its data. Type DELETE to confirm: ");
  if (!word || *word != "DELETE") throw Failure("Not confirmed; nothing was deleted.");
  cli.run(cli.app().deleteAccount());
  cli.done("Account deleted.");
  return 0;
}

// The list is fetched anew on each call, so it shows the server's view and not an earlier copy.
int sessions(Cli& cli, const Args&) {
  cli.requireLogin();
  cli.run(cli.app().fetchAuthInfo());
  const auto& info = cli.app().state().authInfo;
  // Without an answer in the state, JSON output is still a valid empty list, while text output
  // prints nothing; both count as success.
  if (!info) {
    if (cli.json()) cli.print(Json::array());
    return 0;
  }
  // Compared with each id below to mark the session that this device uses.
  const std::string current = cli.app().state().session ? cli.app().state().session->id : std::string();
  if (cli.json()) {
    Json list = Json::array();
    for (const SessionInfo& session : info->sessions) {
      Json entry = Json::object();
      entry["id"] = session.id;
      entry["current"] = session.id == current;
      entry["lastUsed"] = session.lastUsed.toISOString();
      // A session without a device gets null here and an empty description in the text form.
      entry["device"] = session.device ? Json(session.device->description) : Json(nullptr);
      list.push_back(std::move(entry));
    }
    cli.print(list);
    return 0;
  }
  for (const SessionInfo& session : info->sessions) {
    cli.out() << session.id << (session.id == current ? " (this device)" : "") << "  last used "
              << session.lastUsed.toISOString() << "  "
              << printable(session.device ? session.device->description : std::string()) << "\n";
  }
  return 0;
}

int revoke(Cli& cli, const Args& args) {
  const std::string& id = args.at(0, "SESSION_ID");
  cli.requireLogin();
  cli.run(cli.app().revokeSession(id));
  cli.done("Session ended.");
  return 0;
}

// Never calls load(), so stored data that cannot be read does not stop it from being deleted.
int reset(Cli& cli, const Args& args) {
  const std::filesystem::path dir = cli.options().dataDir;
  // Listed before the removal, as the same list is shown in the question and reported afterwards
  // as "removed".
  const std::vector<std::filesystem::path> files = localDataFiles(dir);
  if (files.empty()) {
    cli.done("Nothing to reset: there is no local data in " + printable(dir.string()) + ".");
    return 0;
  }
  // The explanation goes to the error stream, which keeps standard output free for the one JSON
  // result.
  std::ostream& err = cli.term().err();
  err << "This deletes this device's local data:\n";
  for (const std::filesystem::path& file : files) err << "  " << printable(file.string()) << "\n";
  err << "Changes not yet synchronized are lost. Your account and everything synchronized stay on the server.\n";
  // Throws unless confirmed, so the removal below is reached only after a yes or --yes. With
  // --json only --yes will do.
  cli.confirmOrStop(args, "Delete the local data?");
  removeLocalData(dir);
  Json details = Json::object();
  details["removed"] = Json::array();
  for (const std::filesystem::path& file : files) details["removed"].push_back(Json(file.string()));
  cli.done("Deleted the local data. To continue, log in again: quorvane-cli login EMAIL", std::move(details));
  return 0;
}

}  // namespace

// The table ties each name to its handler, in the field order of Command: name, usage, summary,
// flags, options, body. An option without a value must stand in the first set: if "force" were
// missing there, Args would take the word after --force as its value, or fail when none follows,
// and args.flag("force") would stay false. Options that take a value, such as "method", belong in
// the second set.
std::vector<Command> accountCommands() {
  return {
      {"signup",
       "signup EMAIL [--name NAME] [--allow-weak]",
       "create an account (an e-mailed code proves the address; a weak master password needs confirming "
       "or --allow-weak)",
       {"allow-weak"},
       {"name"},
       signup},
      {"login",
       "login EMAIL [--trust-device] [--method N]",
       "log in (an e-mailed code or your first login method, then the master password; --method 2 takes the "
       "second method login offers, and so on: with an authenticator app, e-mail is not offered)",
       {"trust-device"},
       {"method"},
       login},
      {"logout",
       "logout [--force]",
       "end the session here and on the server (--force: even if unsynchronized changes would be lost)",
       {"force"},
       {},
       logout},
      {"status",
       "status",
       "show where the data lives, who is logged in and whether the unlock agent runs (and when it locks)",
       {},
       {},
       status},
      {"sync", "sync", "synchronize account, organizations and vaults", {}, {}, sync},
      {"unlock",
       "unlock [--lock-after SECONDS]",
       "start the unlock agent: later commands run without asking for the master password until lock, logout "
       "or the auto-lock delay without a command (--lock-after: that many seconds instead)",
       {},
       {"lock-after"},
       unlock},
      {"lock", "lock", "lock the unlock agent: it forgets every key and stops", {}, {}, lock},
      {"password change", "password change [--allow-weak]",
       "change the master password (a weak one needs confirming or --allow-weak)", {"allow-weak"}, {},
       changePassword},
      {"email change", "email change NEW_EMAIL", "change the account's e-mail address", {}, {}, changeEmail},
      {"recover",
       "recover EMAIL [--allow-weak]",
       "replace a forgotten master password (the private vault's data is lost)",
       {"allow-weak"},
       {},
       recover},
      {"sessions", "sessions", "list the account's sessions", {}, {}, sessions},
      {"revoke", "revoke SESSION_ID", "end one of the account's sessions", {}, {}, revoke},
      {"account delete", "account delete", "delete the account and all its data", {}, {}, deleteAccount},
      {"reset", "reset [--yes]",
       "delete this device's local data (database and key file) to start over, e.g. when it is damaged; "
       "unsynchronized changes are lost",
       {"yes"}, {}, reset},
  };
}

}  // namespace qv::cli
