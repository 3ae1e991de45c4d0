// quorvane-cli: the password manager from a terminal.

#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <map>

#include "cli.hpp"
#include "quorvane/crypto/crypto.hpp"
#include "quorvane/host/sqlite_store.hpp"

namespace {

using namespace qv::cli;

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
      << qv::DEFAULT_BREACH_SERVICE_URL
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
         "With --json every command prints one JSON value (failures: {\"error\":{\"code\",\"message\"}}).\n"
         "Items, vaults and organizations are named by id, id prefix (items) or name.\n\n"
         "Commands:\n";
  for (const Command& command : commands)
    out << "  " << command.usage << "\n      " << command.summary << "\n";
}

// With --json a failure is a JSON object on the standard output too, so scripts read one value.
void printJsonError(const std::string& code, const std::string& message) {
  qv::Json error = qv::Json::object();
  error["code"] = code;
  error["message"] = message;
  qv::Json result = qv::Json::object();
  result["error"] = std::move(error);
  std::cout << qv::marshal(result) << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  // Decrypted items and keys live in this process's memory: no core dump may write them to disk, and no
  // other process of the user may read them through ptrace.
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  const rlimit noCore{0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
  const std::vector<Command> commands = allCommands();
  CliOptions options;
  if (const char* server = std::getenv("QUORVANE_SERVER"); server && *server) options.server = server;
  if (const char* breach = std::getenv("QUORVANE_BREACH_SERVICE"); breach && *breach)
    options.breachService = breach;
  if (const char* store = std::getenv("QUORVANE_KEY_STORE"); store && *store) options.keyStore = store;
  options.dataDir = qv::defaultDataDirectory();

  bool passwordStdin = false;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h" || arg == "help") {
      printUsage(std::cout, commands);
      return 0;
    }
    if (arg == "--json") {
      options.json = true;
      continue;
    }
    if (arg == "--password-stdin") {
      passwordStdin = true;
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
  if (i >= argc) {
    printUsage(std::cerr, commands);
    return 2;
  }
  // Commands are one word ("list") or two ("org create").
  std::string name = argv[i];
  const Command* command = nullptr;
  if (i + 1 < argc) {
    const std::string pair = name + " " + argv[i + 1];
    for (const Command& c : commands)
      if (c.name == pair) command = &c;
    if (command != nullptr) {
      name = pair;
      ++i;
    }
  }
  for (const Command& c : commands)
    if (command == nullptr && c.name == name) command = &c;
  if (command == nullptr) {
    std::cerr << "quorvane-cli: unknown command \"" << name << "\" (see quorvane-cli --help)\n";
    return 2;
  }
  std::vector<std::string> words(argv + i + 1, argv + argc);
  // --json may also follow the command.
  for (auto it = words.begin(); it != words.end() && *it != "--";) {
    if (*it == "--json") {
      options.json = true;
      it = words.erase(it);
    } else {
      ++it;
    }
  }

  // With --password-stdin (or when the input is not a terminal) passwords and codes are read line by
  // line from standard input.
  Terminal terminal(std::cin, std::cout, std::cerr, !passwordStdin && ::isatty(STDIN_FILENO) != 0);
  try {
    const Args args(words, command->flags);
    const std::vector<std::string> unknown = args.unknown(command->options);
    if (!unknown.empty()) throw UsageError("unknown option --" + unknown.front());
    qv::cryptoSelfTest();
    Cli cli(options, terminal);
    return command->run(cli, args);
  } catch (const UsageError& e) {
    if (options.json) printJsonError("usage", e.what());
    std::cerr << "quorvane-cli " << name << ": " << e.what() << "\nUsage: quorvane-cli " << command->usage
              << "\n";
    return 2;
  } catch (const qv::Err& e) {
    const std::string message = qv::cli::endsSession(e) ? qv::cli::sessionEndedMessage()
                                : e.message().empty()   ? e.codeText()
                                                        : e.message();
    if (options.json)
      printJsonError(e.codeText(), message);
    else
      std::cerr << "quorvane-cli " << name << ": " << message << " (" << e.codeText() << ")\n";
    return 1;
  } catch (const std::exception& e) {
    if (options.json)
      printJsonError("unknown_error", e.what());
    else
      std::cerr << "quorvane-cli " << name << ": " << e.what() << "\n";
    return 1;
  }
}
