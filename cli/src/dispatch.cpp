#include "dispatch.hpp"

#include <cstdlib>
#include <iostream>
#include <iterator>

#include "quorvane/host/sqlite_store.hpp"

namespace qv::cli {
namespace {

// With --json a failure is a JSON object on the standard output too, so scripts read one value.
void printJsonError(std::ostream& out, const std::string& code, const std::string& message) {
  Json error = Json::object();
  error["code"] = code;
  error["message"] = message;
  Json result = Json::object();
  result["error"] = std::move(error);
  out << marshal(result) << "\n" << std::flush;
}

}  // namespace

std::vector<Command> allCommands() {
  std::vector<Command> all;
  for (auto group : {accountCommands(), itemCommands(), vaultCommands(), orgCommands(), exchangeCommands(),
                     toolCommands()})
    all.insert(all.end(), std::make_move_iterator(group.begin()), std::make_move_iterator(group.end()));
  return all;
}

void printUsage(std::ostream& out, const std::vector<Command>& commands) {
  out << "Usage: quorvane-cli [--server URL] [--data-dir DIR] [--key-store auto|secret-service|file] "
         "[--breach-service URL]\n"
         "                    [--password-stdin] [--json] COMMAND [ARGS]\n\n"
         "The server defaults to $QUORVANE_SERVER or http://127.0.0.1:8080/server/, the data directory to\n"
         "$QUORVANE_DATA_DIR, $XDG_DATA_HOME/quorvane or ~/.local/share/quorvane, the audit's "
         "password-breach\n"
         "range service to $QUORVANE_BREACH_SERVICE or "
      << DEFAULT_BREACH_SERVICE_URL
      << ".\n"
         "The session key is stored sealed under a key that the desktop's Secret Service (login keyring) "
         "keeps,\n"
         "or, without one (--key-store auto, the default, or $QUORVANE_KEY_STORE), under the key file "
         "session.key\n"
         "in the data directory, readable by you only; `status` says which. A session sealed by the other "
         "kind\n"
         "cannot be opened: log in again.\n"
         "Passwords and codes are read from the terminal (without echo), or line by line from standard "
         "input.\n"
         "`unlock` starts an unlock agent: a background process of yours that keeps the account open for "
         "this\n"
         "data directory, so later commands run in it without asking for the master password, until "
         "`lock`,\n"
         "`logout` or the auto-lock delay without a command (5 minutes unless the settings say otherwise).\n"
         "With --json every command prints one JSON value (failures: {\"error\":{\"code\",\"message\"}}).\n"
         "Items, vaults and organizations are named by id, id prefix (items) or name.\n\n"
         "Commands:\n";
  for (const Command& command : commands)
    out << "  " << command.usage << "\n      " << command.summary << "\n";
}

Invocation parseCommandLine(int argc, char** argv, const std::vector<Command>& commands) {
  Invocation call;
  CliOptions& options = call.options;
  if (const char* server = std::getenv("QUORVANE_SERVER"); server && *server) options.server = server;
  if (const char* breach = std::getenv("QUORVANE_BREACH_SERVICE"); breach && *breach)
    options.breachService = breach;
  if (const char* store = std::getenv("QUORVANE_KEY_STORE"); store && *store) options.keyStore = store;
  options.dataDir = defaultDataDirectory();

  int i = 1;
  for (; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h" || arg == "help") {
      call.help = true;
      return call;
    }
    if (arg == "--json") {
      options.json = true;
      continue;
    }
    if (arg == "--password-stdin") {
      call.passwordStdin = true;
      continue;
    }
    if ((arg == "--server" || arg == "--data-dir" || arg == "--breach-service" || arg == "--key-store") &&
        i + 1 < argc) {
      if (arg == "--server")
        options.server = argv[++i];
      else if (arg == "--breach-service")
        options.breachService = argv[++i];
      else if (arg == "--key-store")
        options.keyStore = argv[++i];
      else
        options.dataDir = argv[++i];
      continue;
    }
    break;
  }
  if (i >= argc) return call;
  // Commands are one word ("list") or two ("org create").
  call.name = argv[i];
  if (i + 1 < argc && findCommand(commands, call.name + " " + argv[i + 1]) != nullptr) {
    call.name += std::string(" ") + argv[i + 1];
    ++i;
  }
  call.words.assign(argv + i + 1, argv + argc);
  // --json may also follow the command.
  for (auto it = call.words.begin(); it != call.words.end() && *it != "--";) {
    if (*it == "--json") {
      options.json = true;
      it = call.words.erase(it);
    } else {
      ++it;
    }
  }
  return call;
}

const Command* findCommand(const std::vector<Command>& commands, const std::string& name) {
  for (const Command& c : commands)
    if (c.name == name) return &c;
  return nullptr;
}

int execute(const Command& command, const std::vector<std::string>& words, bool json, Terminal& terminal,
            const std::function<Cli&()>& cli) {
  try {
    const Args args(words, command.flags);
    const std::vector<std::string> unknown = args.unknown(command.options);
    if (!unknown.empty()) throw UsageError("unknown option --" + unknown.front());
    return command.run(cli(), args);
  } catch (const UsageError& e) {
    if (json) printJsonError(terminal.out(), "usage", e.what());
    terminal.err() << "quorvane-cli " << command.name << ": " << e.what()
                   << "\nUsage: quorvane-cli " << command.usage << "\n";
    return 2;
  } catch (const Err& e) {
    const std::string message = endsSession(e)         ? sessionEndedMessage()
                                : e.message().empty() ? e.codeText()
                                                      : e.message();
    if (json)
      printJsonError(terminal.out(), e.codeText(), message);
    else
      terminal.err() << "quorvane-cli " << command.name << ": " << message << " (" << e.codeText() << ")\n";
    return 1;
  } catch (const std::exception& e) {
    if (json)
      printJsonError(terminal.out(), "unknown_error", e.what());
    else
      terminal.err() << "quorvane-cli " << command.name << ": " << e.what() << "\n";
    return 1;
  }
}

}  // namespace qv::cli
