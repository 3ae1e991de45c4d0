#pragma once
// Runs the real quorvane-cli program for the end-to-end tests: arguments as given, text on its standard
// input, and its exit status and output read back.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "quorvane/encoding/json.hpp"
#include "server_process.hpp"

namespace qv::e2e {

/// What one run of the program left.
struct CliResult {
  int status = -1;
  std::string out;
  std::string err;
  [[nodiscard]] Json json() const { return unmarshal(out); }
};

/// One run of the program.
struct CliRun {
  /// The program's arguments, the program itself first.
  std::vector<std::string> words;
  /// Where its output is collected (and, when `inDirectory`, where it runs).
  std::filesystem::path scratch;
  bool inDirectory = false;
  /// Written to its standard input first, before anything the run waits for (such as the master password
  /// that unlocks the account before a code is asked).
  std::string before;
  /// Written to its standard input, preceded, when `codeFor` is set, by the newest code the server
  /// mails to that address during the run (the program asks for it first).
  std::string input;
  std::optional<std::string> codeFor;
  /// Asked, until it answers or the program ends, with what the program has written to its error stream
  /// so far; the answer goes to its standard input after the mailed code and before `input` (a code read
  /// off what the program showed).
  std::function<std::optional<std::string>(const std::string& errors)> respond;
};

/// Runs the program to its end.
[[nodiscard]] CliResult runCli(const ServerProcess& server, CliRun run);

}  // namespace qv::e2e
