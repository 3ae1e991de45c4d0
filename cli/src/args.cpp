/*
 * Splits a command's words into positional words, option values and flags in one pass, then
 * answers lookups on the result. Whether a "--name" takes the next word depends on the flag set
 * the caller passes, so a flag missing from that set swallows a word. Unlisted names are stored
 * without complaint; the caller finds them through unknown().
 */
#include "args.hpp"

#include <stdexcept>

namespace qv::cli {

Args::Args(const std::vector<std::string>& words, const std::set<std::string>& flags) {
  bool optionsEnded = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // A first "--" lands here too and is dropped; a later one, and short words like "-x", are
    // positional.
    if (optionsEnded || word.size() < 3 || word.rfind("--", 0) != 0) {
      if (word == "--" && !optionsEnded) {
        optionsEnded = true;
        continue;
      }
      positional_.push_back(word);
      continue;
    }
    std::string name = word.substr(2);
    std::optional<std::string> inlineValue;
    if (const auto eq = name.find('='); eq != std::string::npos) {
      inlineValue = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    if (flags.contains(name)) {
      if (inlineValue) throw UsageError("--" + name + " takes no value");
      flags_.insert(name);
      continue;
    }
    if (inlineValue) {
      options_.emplace(name, *inlineValue);
      continue;
    }
    if (i + 1 >= words.size()) throw UsageError("--" + name + " needs a value");
    // The next word is taken even when it starts with "--": "--name --yes" stores "--yes" under
    // name.
    options_.emplace(name, words[++i]);
  }
}

const std::string& Args::at(std::size_t index, const std::string& what) const {
  if (index >= positional_.size()) throw UsageError("missing " + what);
  return positional_[index];
}

std::optional<std::string> Args::value(const std::string& name) const {
  std::optional<std::string> last;
  // A multimap keeps equal keys in insertion order, so the value given last wins.
  for (auto [it, end] = options_.equal_range(name); it != end; ++it) last = it->second;
  return last;
}

std::vector<std::string> Args::values(const std::string& name) const {
  std::vector<std::string> out;
  for (auto [it, end] = options_.equal_range(name); it != end; ++it) out.push_back(it->second);
  return out;
}

std::vector<std::string> Args::unknown(const std::set<std::string>& known) const {
  std::vector<std::string> out;
  // An unknown option given twice is listed twice.
  for (const auto& [name, value] : options_)
    if (!known.contains(name)) out.push_back(name);
  return out;
}

}  // namespace qv::cli
