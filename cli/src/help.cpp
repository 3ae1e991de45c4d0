/*
 * Gathers the commands of every area into one list and prints the help texts from the same Command
 * data that running them uses. The groups are the single source: the flat list for lookup and the
 * overview both come from them, so a command added to an area appears in both. Help for one
 * command is derived in part from its usage line, so the way that line is written affects what is
 * printed.
 */
#include "help.hpp"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <ostream>

#include "quorvane/host/http_breach_service.hpp"

namespace qv::cli {
namespace {

// The placeholder the usage line gives an option ("--vault VAULT" gives VAULT), and whether it is
// repeatable ("..." after it).
std::string optionPlaceholder(const std::string& usage, const std::string& option, bool& repeatable) {
  // The trailing space keeps "--tag " from matching inside "--tags TAGS".
  const std::string key = "--" + option + " ";
  const std::size_t at = usage.find(key);
  repeatable = false;
  // An option that the usage line does not show with a value gets the general word VALUE and
  // counts as not repeatable.
  if (at == std::string::npos) return "VALUE";
  const std::size_t start = at + key.size();
  // With "[--tag TAG]... NAME" the word ends at "]", which gives TAG, and the "]..." found there
  // marks the option as repeatable.
  const std::size_t end = usage.find_first_of(" ]", start);
  std::string word = usage.substr(start, end == std::string::npos ? std::string::npos : end - start);
  // When the word runs to the end of the line, `after` is the line's size. compare accepts that
  // position and sees an empty text, so nothing is thrown.
  const std::size_t after = end == std::string::npos ? usage.size() : end;
  repeatable = usage.compare(after, 4, "]...") == 0 || usage.compare(after, 3, "...") == 0;
  return word.empty() ? "VALUE" : word;
}

// What the options that mean the same everywhere do.
std::string optionMeaning(const std::string& option) {
  if (option == "yes") return "confirm without being asked (needed without a terminal and with --json)";
  if (option == "allow-weak") return "accept a weak master password without being asked";
  if (option == "reveal") return "show the values of concealed fields";
  if (option == "dry-run") return "only show what would be done";
  return {};
}

}  // namespace

// The order here is the order of the printed overview and of allCommands. Each call builds the
// groups anew, so callers own what they get.
std::vector<CommandGroup> commandGroups() {
  return {
      {"Account and session", accountCommands()},
      {"Items", itemCommands()},
      {"Shared vaults and attachments", vaultCommands()},
      {"Organizations", orgCommands()},
      {"Import, export and the security report", exchangeCommands()},
      {"Settings, tags and devices", settingsCommands()},
      {"Login methods (second factors)", mfaCommands()},
      {"Tools", toolCommands()},
  };
}

std::vector<Command> allCommands() {
  std::vector<Command> all;
  // The groups are a temporary that lives until the loop ends, and nobody else sees them, so their
  // commands can be moved out instead of copied.
  for (CommandGroup& group : commandGroups())
    all.insert(all.end(), std::make_move_iterator(group.commands.begin()),
               std::make_move_iterator(group.commands.end()));
  return all;
}

void printUsage(std::ostream& out) {
  // The variables and defaults named in this text are written out by hand, apart from the breach
  // service's address, so a change in parseCommandLine or in the default directory must be
  // repeated here.
  out << "Usage: quorvane-cli [--server URL] [--data-dir DIR] [--key-store auto|secret-service|file] "
         "[--breach-service URL]\n"
         "                    [--password-stdin] [--json] COMMAND [ARGS]\n"
         "       quorvane-cli COMMAND --help   (one command's usage and options)\n\n"
         "The server defaults to $QUORVANE_SERVER or http://127.0.0.1:8080/server/, the data directory to\n"
         "$QUORVANE_DATA_DIR, $XDG_DATA_HOME/quorvane or ~/.local/share/quorvane, the audit's password-breach\n"
         "range service to $QUORVANE_BREACH_SERVICE or "
      << DEFAULT_BREACH_SERVICE_URL
      << ".\n"
         "The session key is stored sealed under a key that the desktop's Secret Service (login keyring) keeps,\n"
         "or, without one (--key-store auto, the default, or $QUORVANE_KEY_STORE), under the key file session.key\n"
         "in the data directory, readable by you only; `status` says which. A session sealed by the other kind\n"
         "cannot be opened: log in again.\n"
         "Passwords and codes are read from the terminal (without echo), or line by line from standard input.\n"
         "Without a terminal (or with --json), commands that delete or overwrite need --yes.\n"
         "`unlock` starts an unlock agent: a background process of yours that keeps the account open for this\n"
         "data directory, so later commands run in it without asking for the master password, until `lock`,\n"
         "`logout` or the auto-lock delay without a command (5 minutes unless the settings say otherwise).\n"
         "With --json every command prints one JSON value (failures: {\"error\":{\"code\",\"message\"}}).\n"
         "Items are named by id, id prefix, name or an unambiguous part of the name; vaults and organizations by\n"
         "id or name.\n";
  for (const CommandGroup& group : commandGroups()) {
    out << "\n" << group.title << ":\n";
    for (const Command& command : group.commands) out << "  " << command.usage << "\n      " << command.summary << "\n";
  }
}

void printCommandHelp(std::ostream& out, const Command& command) {
  out << "Usage: quorvane-cli " << command.usage << "\n\n";
  std::string summary = command.summary;
  // Summaries are stored in a form that suits the overview; here one becomes a sentence with a
  // capital and a full stop. toupper is undefined for negative values, hence the cast to unsigned
  // char first.
  if (!summary.empty()) summary[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(summary[0])));
  out << summary << ".\n";
  if (!command.flags.empty() || !command.options.empty()) {
    out << "\nOptions:\n";
    // Flags and options are merged and sorted so the reader finds them in one alphabetical list:
    // the flag "yes" and the option "vault" print as --vault, then --yes.
    std::vector<std::string> names(command.flags.begin(), command.flags.end());
    names.insert(names.end(), command.options.begin(), command.options.end());
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      out << "  --" << name;
      // Only names from `options` take a value, so flags get no placeholder.
      if (command.options.contains(name)) {
        bool repeatable = false;
        out << " " << optionPlaceholder(command.usage, name, repeatable);
        if (repeatable) out << "  (may be repeated)";
      }
      if (const std::string meaning = optionMeaning(name); !meaning.empty()) out << "  " << meaning;
      out << "\n";
    }
  }
  out << "\nGlobal options (before the command): --server URL, --data-dir DIR, --key-store KIND, "
         "--breach-service URL,\n--password-stdin; --json also after it. See: quorvane-cli --help\n";
}

bool asksForHelp(const std::vector<std::string>& words) {
  for (const std::string& word : words) {
    // Words after "--" are plain arguments: "-- --help" does not ask for help, while "--help --"
    // does.
    if (word == "--") return false;
    if (word == "--help" || word == "-h") return true;
  }
  return false;
}

}  // namespace qv::cli
