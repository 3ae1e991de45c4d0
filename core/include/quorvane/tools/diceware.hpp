#pragma once
// Passphrases of words drawn from per-language word lists that are built into the program.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

/// A language offered for passphrases: its key and the label shown in the chooser.
struct LanguageOption {
  /// The language key ("en", "de", ...).
  std::string_view value;
  /// The language's own name.
  std::string_view label;
};

/// The languages with a word list, in the order the chooser shows them.
inline constexpr std::array<LanguageOption, 5> AVAILABLE_LANGUAGES{{
    {"en", "English"},
    {"de", "Deutsch"},
    {"es", "Español"},
    {"pt", "Português"},
    {"fr", "Français"},
}};

/// A word list: lower-case words, in list order (entries may repeat where the list repeats them).
using WordList = std::vector<std::string>;

/// The word list of a language key (any case; "pt-BR" finds "pt"), or an empty list when there is
/// none. Lists are read once and cached per key; the reference stays valid for the whole run.
[[nodiscard]] const WordList& getWordList(std::string_view language);

/// nWords words drawn uniformly and independently from the lists of the given languages (taken
/// together, in order; the English list when they hold no word), joined with the separator.
[[nodiscard]] std::string generatePassphrase(std::size_t nWords = 4, std::string_view separator = "-",
                                             const std::vector<std::string>& languages = {"en"});

}  // namespace qv
