// quorvane-cli: the password manager from a terminal.

#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <iostream>

#include "agent.hpp"
#include "agent_client.hpp"
#include "dispatch.hpp"
#include "help.hpp"
#include "output.hpp"
#include "quorvane/host/allocator_tuning.hpp"

int main(int argc, char** argv) {
  using namespace qv::cli;
  // Decrypted items and keys live in this process's memory (and in the unlock agent's, which is this
  // program too): no core dump may write them to disk, and no other process of the user may read them
  // through ptrace.
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  const rlimit noCore{0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
  qv::keepLargeBuffers();
  const std::vector<Command> commands = allCommands();
  const Invocation call = parseCommandLine(argc, argv, commands);
  if (call.help) {
    // "help COMMAND" is "COMMAND --help".
    if (const Command* asked = findCommand(commands, call.name)) printCommandHelp(std::cout, *asked);
    else printUsage(std::cout);
    return 0;
  }
  if (call.name.empty()) {
    printUsage(std::cerr);
    return 2;
  }
  // The unlock agent is this program started by `unlock` with a hidden command.
  if (call.name == "agent") return runAgent(call, commands);
  const Command* command = findCommand(commands, call.name);
  if (command == nullptr) {
    std::cerr << "quorvane-cli: unknown command \"" << printable(call.name, true) << "\" (see quorvane-cli --help)\n";
    return 2;
  }
  if (asksForHelp(call.words)) {
    printCommandHelp(std::cout, *command);
    return 0;
  }
  // With --password-stdin (or when the input is not a terminal) passwords and codes are read line by
  // line from standard input.
  Terminal terminal(std::cin, std::cout, std::cerr, !call.passwordStdin && ::isatty(STDIN_FILENO) != 0);
  return runCommandLine(*command, call, terminal);
}
