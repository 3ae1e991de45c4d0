#pragma once
// The command line taken apart and one command run: shared by the program itself and by the unlock
// agent, which runs the same commands for the program's other invocations.

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "cli.hpp"

namespace qv::cli {


/// A command line taken apart.
struct Invocation {
  /// The run's settings: the environment's defaults, then the options before the command.
  CliOptions options;
  /// Secrets and answers come line by line from the standard input even when it is a terminal.
  bool passwordStdin = false;
  /// Help was asked for (with `name` set, that command's: "help COMMAND").
  bool help = false;
  /// The command's name ("list", "org create"); empty when the line names none.
  std::string name;
  /// The command's own words (without --json, which sets `options.json`).
  std::vector<std::string> words;
};

/// Takes a command line apart; `commands` tells the two-word names.
[[nodiscard]] Invocation parseCommandLine(int argc, char** argv, const std::vector<Command>& commands);
/// The command of a name; nullptr for none.
[[nodiscard]] const Command* findCommand(const std::vector<Command>& commands, const std::string& name);

/// Runs one command: checks its words, then runs it with the Cli that `cli` gives (made on first need).
/// Failures are told on the terminal (with --json as one JSON value on its output too); returns the exit
/// status: 0 done, 1 failed, 2 called wrongly.
int execute(const Command& command, const std::vector<std::string>& words, bool json, Terminal& terminal,
            const std::function<Cli&()>& cli);

}  // namespace qv::cli
