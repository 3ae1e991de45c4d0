#pragma once
// The password strength estimator (zxcvbn 4.4.2's model): matching finds every part of a password that
// a pattern explains (dictionary words, plain, reversed or with l33t substitutions; keyboard walks;
// repeats; sequences; recent years; dates) with the guesses that pattern needs for it, and scoring
// searches the sequence of matches and bruteforce gaps that covers the password in the fewest guesses.
//
// A password is read as JavaScript reads a string: as UTF-16 code units. Lengths, positions and the
// differences of sequences are counted in code units, and a character from U+10000 is two of them.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::strength {

using Units = std::u16string_view;

/// A part [i, j] (code units, both included) of the password that a pattern explains, and the guesses
/// the pattern needs for it before the search's floor for parts of a longer password is applied.
struct Match {
  std::size_t i = 0;
  std::size_t j = 0;
  double guesses = 0;
};

/// A l33t substitution in use: the character typed and the letter it stands for.
using L33tPair = std::pair<char16_t, char16_t>;

/// Every match in the password, sorted by start and then end (matches of one span in the order the
/// matchers report them). `referenceYear` is the current year, from which years and dates are judged.
[[nodiscard]] std::vector<Match> omnimatch(Units password, int referenceYear);

/// The guesses of the best sequence of matches (sorted as omnimatch sorts them) and bruteforce parts
/// covering the whole password; 1 for the empty password.
[[nodiscard]] double mostGuessableGuesses(Units password, const std::vector<Match>& matches);

/// mostGuessableGuesses over omnimatch.
[[nodiscard]] double estimateGuesses(Units password, int referenceYear);

/// The score (0 to 4) for a number of guesses: below 10^3, 10^6, 10^8 and 10^10, each plus 5.
[[nodiscard]] int guessesToScore(double guesses) noexcept;

/// The text in lower case as far as the estimator needs it: A to Z, U+212A (Kelvin sign, to "k") and
/// U+0130 (capital I with dot, to "i" and U+0307, one code unit more). Every other code unit is kept:
/// no other character has a lower-case form in ASCII or of another length, and only ASCII is looked up.
[[nodiscard]] std::u16string lowerCase(Units text);

// The guesses of each pattern.

/// A word of rank `rank` in its list (NaN for a name the lists only inherit), as `token` writes it.
[[nodiscard]] double dictionaryGuesses(Units token, double rank, bool reversed,
                                       const std::vector<L33tPair>& subs);
/// A keyboard walk of `length` keys with `turns` changes of direction and `shifted` shifted keys.
[[nodiscard]] double spatialGuesses(bool keypad, std::size_t length, int turns, int shifted);
/// A run of code units whose values step by the same amount, 1 to 5 up or down.
[[nodiscard]] double sequenceGuesses(Units token, bool ascending);
/// A year from 1900 to 2019 written alone.
[[nodiscard]] double recentYearGuesses(int year, int referenceYear);
/// A day, month and year, with or without separators.
[[nodiscard]] double dateGuesses(int year, bool separated, int referenceYear);

}  // namespace qv::strength
