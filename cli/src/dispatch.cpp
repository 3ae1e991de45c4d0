/*
 * Splits the program's arguments into settings, a command name and that command's own words, then
 * runs a command and turns whatever it throws into a message and an exit status. Parsing needs the
 * command list because only a lookup in it tells whether two words form one name. Settings are
 * layered: environment first, then the options before the command, so the later source wins.
 * Running a command takes its Cli through a callback, so nothing is opened for a call that fails
 * its option check.
 */
#include "dispatch.hpp"

#include <cstdlib>
#include <iostream>
#include <iterator>

#include "output.hpp"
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
  // The flush hands the whole value to a waiting reader at once.
  out << printableJson(marshal(result)) << "\n" << std::flush;
}

}  // namespace

Invocation parseCommandLine(int argc, char** argv, const std::vector<Command>& commands) {
  Invocation call;
  CliOptions& options = call.options;
  // A variable that is set but empty counts as unset, so the built-in default stays.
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
      // "help org create" gives the name "org create" if the list has it, while "help list extra"
      // gives "list". Words after that are not looked at.
      if (arg == "help" && i + 1 < argc) {
        call.name = argv[i + 1];
        if (i + 2 < argc && findCommand(commands, call.name + " " + argv[i + 2]) != nullptr)
          call.name += std::string(" ") + argv[i + 2];
      }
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
    // The bound on i + 1 keeps argv[++i] from reaching the null pointer that ends argv.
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
  // The two-word name is tried first. For "org create Acme" i moves from 1 to 2, so the words
  // start at argv[3] and hold just "Acme".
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

// The pointer leads into `commands`, so it holds only while that vector lives and is not changed.
const Command* findCommand(const std::vector<Command>& commands, const std::string& name) {
  for (const Command& c : commands)
    if (c.name == name) return &c;
  return nullptr;
}

int execute(const Command& command, const std::vector<std::string>& words, bool json, Terminal& terminal,
            const std::function<Cli&()>& cli) {
  try {
    const Args args(words, command.flags);
    // Options are checked before cli() is called, so a mistyped one is reported without making the
    // Cli.
    const std::vector<std::string> unknown = args.unknown(command.options);
    if (!unknown.empty()) throw UsageError("unknown option --" + unknown.front());
    return command.run(cli(), args);
  } catch (const UsageError& e) {
    // A usage error goes to both streams with --json: the object for scripts, the usage text for
    // people. The handlers below write to one or the other.
    if (json) printJsonError(terminal.out(), "usage", e.what());
    terminal.err() << "quorvane-cli " << command.name << ": " << printable(e.what(), true)
                   << "\nUsage: quorvane-cli " << command.usage << "\n(see: quorvane-cli " << command.name
                   << " --help)\n";
    return 2;
  } catch (const Err& e) {
    // Messages may carry names and texts from the vault or the server.
    const std::string message = printable(endsSession(e)         ? sessionEndedMessage()
                                          : e.message().empty() ? e.codeText()
                                                                : e.message(),
                                          true);
    if (json)
      printJsonError(terminal.out(), e.codeText(), message);
    else
      terminal.err() << "quorvane-cli " << command.name << ": " << message << " (" << e.codeText() << ")\n";
    return 1;
  } catch (const std::exception& e) {
    if (json)
      printJsonError(terminal.out(), "unknown_error", e.what());
    else
      terminal.err() << "quorvane-cli " << command.name << ": " << printable(e.what(), true) << "\n";
    return 1;
  }
}

}  // namespace qv::cli
