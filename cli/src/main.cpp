// quorvane-cli: the password manager from a terminal.

#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <map>

#include "cli.hpp"
#include "help.hpp"
#include "output.hpp"
#include "quorvane/crypto/crypto.hpp"
#include "quorvane/host/sqlite_store.hpp"

namespace {

using namespace qv::cli;

// With --json a failure is a JSON object on the standard output too, so scripts read one value.
void printJsonError(const std::string& code, const std::string& message) {
  qv::Json error = qv::Json::object();
  error["code"] = code;
  error["message"] = message;
  qv::Json result = qv::Json::object();
  result["error"] = std::move(error);
  std::cout << printableJson(qv::marshal(result)) << "\n";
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
      // "help COMMAND" is "COMMAND --help".
      if (arg == "help" && i + 1 < argc) {
        std::vector<std::string> words(argv + i + 1, argv + argc);
        words.emplace_back("--help");
        const std::string name = words.size() > 2 ? words[0] + " " + words[1] : std::string();
        const Command* found = nullptr;
        for (const Command& c : commands)
          if (c.name == name) found = &c;
        for (const Command& c : commands)
          if (found == nullptr && c.name == words[0]) found = &c;
        if (found != nullptr) {
          printCommandHelp(std::cout, *found);
          return 0;
        }
      }
      printUsage(std::cout);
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
    printUsage(std::cerr);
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
  if (asksForHelp(words)) {
    printCommandHelp(std::cout, *command);
    return 0;
  }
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
    std::cerr << "quorvane-cli " << name << ": " << printable(e.what(), true) << "\nUsage: quorvane-cli "
              << command->usage << "\n(see: quorvane-cli " << command->name << " --help)\n";
    return 2;
  } catch (const qv::Err& e) {
    // Messages may carry names and texts from the vault or the server.
    const std::string message = printable(qv::cli::endsSession(e) ? qv::cli::sessionEndedMessage()
                                          : e.message().empty()   ? e.codeText()
                                                                  : e.message(),
                                          true);
    if (options.json)
      printJsonError(e.codeText(), message);
    else
      std::cerr << "quorvane-cli " << name << ": " << message << " (" << e.codeText() << ")\n";
    return 1;
  } catch (const std::exception& e) {
    if (options.json)
      printJsonError("unknown_error", e.what());
    else
      std::cerr << "quorvane-cli " << name << ": " << printable(e.what(), true) << "\n";
    return 1;
  }
}
