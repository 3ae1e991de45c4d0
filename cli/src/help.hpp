#pragma once
// The command list and the help texts: every command by area, and one command's usage and options.

#include <iosfwd>
#include <string>
#include <vector>

#include "cli.hpp"

namespace qv::cli {

/// Commands of one area, as the overview lists them.
struct CommandGroup {
  std::string title;
  std::vector<Command> commands;
};

/// Every command, by area.
[[nodiscard]] std::vector<CommandGroup> commandGroups();
/// Every command, in the order of the overview.
[[nodiscard]] std::vector<Command> allCommands();
/// The overview: global options, where things live, and every command by area.
void printUsage(std::ostream& out);
/// One command's usage, what it does and its options (with the global ones).
void printCommandHelp(std::ostream& out, const Command& command);
/// Whether a command's words ask for its help (--help or -h before any "--").
[[nodiscard]] bool asksForHelp(const std::vector<std::string>& words);

}  // namespace qv::cli
