#pragma once
// Command-line arguments of one command: positional words, options with values and flags.

#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace qv::cli {

/// The parsed arguments of a command.
class Args {
 public:
  /// Parses words; options named in `flags` take no value, every other "--name" takes the next word
  /// (or the text after "="). A lone "--" ends the options.
  Args(const std::vector<std::string>& words, const std::set<std::string>& flags);

  /// Positional words in order.
  [[nodiscard]] const std::vector<std::string>& positional() const noexcept { return positional_; }
  /// The positional word at an index; a usage failure naming `what` when missing.
  [[nodiscard]] const std::string& at(std::size_t index, const std::string& what) const;
  /// The last value of an option.
  [[nodiscard]] std::optional<std::string> value(const std::string& name) const;
  /// Every value of a repeatable option, in order.
  [[nodiscard]] std::vector<std::string> values(const std::string& name) const;
  /// Whether a flag was given.
  [[nodiscard]] bool flag(const std::string& name) const { return flags_.contains(name); }
  /// Options that were given but are not in `known` (nor flags); for "unknown option" messages.
  [[nodiscard]] std::vector<std::string> unknown(const std::set<std::string>& known) const;

 private:
  std::vector<std::string> positional_;
  std::multimap<std::string, std::string> options_;
  std::set<std::string> flags_;
};

/// A mistake in how a command was called; printed with the command's usage.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace qv::cli
