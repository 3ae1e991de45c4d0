// Tools that need no account: password and passphrase generation.

#include <iostream>

#include "cli.hpp"
#include "quorvane/crypto/util.hpp"
#include "quorvane/tools/diceware.hpp"

namespace qv::cli {
namespace {

// Reads a whole-number option within low and high, both included. The fallback is returned without
// a range check, so callers must pass one that fits.
std::size_t count(const Args& args, const std::string& name, std::size_t fallback, std::size_t low, std::size_t high) {
  const std::optional<std::string> text = args.value(name);
  if (!text) return fallback;
  std::size_t value = 0;
  try {
    value = static_cast<std::size_t>(std::stoul(*text));
  } catch (...) {
    throw UsageError("--" + name + " takes a number");
  }
  // "--length 3" fails here with "--length must be between 4 and 256".
  if (value < low || value > high)
    throw UsageError("--" + name + " must be between " + std::to_string(low) + " and " + std::to_string(high));
  return value;
}

// The plain form is the value and a newline with no label, so it can be piped; JSON wraps it as
// "value".
void emit(Cli& cli, const std::string& secret) {
  if (!cli.json()) {
    cli.out() << secret << "\n";
    return;
  }
  Json result = Json::object();
  result["value"] = secret;
  cli.print(result);
}

int generate(Cli& cli, const Args& args) {
  // Either option selects a passphrase, and --length and --chars then have no effect. --passphrase
  // alone gives 4 words joined by "-".
  if (args.value("words") || args.flag("passphrase")) {
    const std::size_t words = count(args, "words", 4, 3, 12);
    const std::string separator = args.value("separator").value_or("-");
    const std::string language = args.value("language").value_or("en");
    // An empty list is how an unknown language shows, so it is refused before words are drawn.
    if (getWordList(language).empty()) throw UsageError("no word list for language \"" + language + "\"");
    emit(cli, generatePassphrase(words, separator, {language}));
    return 0;
  }
  const std::size_t length = count(args, "length", 20, 4, 256);
  const std::string set = args.value("chars").value_or("full");
  // Starts empty, but each branch below either assigns it or throws, so randomString() isn't
  // called with it unset.
  std::string_view charset;
  if (set == "full") charset = charSets.full;
  else if (set == "alphanum") charset = charSets.alphanum;
  else if (set == "alpha") charset = charSets.alpha;
  else if (set == "num") charset = charSets.num;
  else if (set == "hexa") charset = charSets.hexa;
  else throw UsageError("--chars is one of full, alphanum, alpha, num, hexa");
  emit(cli, randomString(length, charset));
  return 0;
}

}  // namespace

// "passphrase" takes no value, so it stands in the flag list, apart from the options that do.
std::vector<Command> toolCommands() {
  return {
      {"generate", "generate [--length N] [--chars full|alphanum|alpha|num|hexa] | --words N [--separator S] [--language en|de|es|pt|fr]",
       "print a random password or passphrase", {"passphrase"}, {"length", "chars", "words", "separator", "language"}, generate},
  };
}

}  // namespace qv::cli
