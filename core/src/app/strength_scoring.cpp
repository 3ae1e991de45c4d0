// The strength estimator's scoring: the guesses of each pattern and the search for the most guessable
// sequence of matches covering a password. The arithmetic follows zxcvbn 4.4.2 step by step (in
// doubles, in the same order), so that guesses and scores come out the same.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "strength_data.hpp"
#include "strength_estimate.hpp"

namespace qv::strength {
namespace {

constexpr double kBruteforceCardinality = 10;
constexpr double kMinGuessesBeforeGrowingSequence = 10000;
constexpr double kMinSubmatchGuessesSingleChar = 10;
constexpr double kMinSubmatchGuessesMultiChar = 50;
constexpr int kMinYearSpace = 20;

bool isUpper(char16_t c) {
  return c >= u'A' && c <= u'Z';
}
bool isLower(char16_t c) {
  return c >= u'a' && c <= u'z';
}
bool isDigit(char16_t c) {
  return c >= u'0' && c <= u'9';
}

// n choose k, computed as zxcvbn does (multiply, then divide, in doubles).
double nCk(double n, double k) {
  if (k > n) return 0;
  if (k == 0) return 1;
  double r = 1;
  for (double d = 1; d <= k; ++d) {
    r *= n;
    r /= d;
    n -= 1;
  }
  return r;
}

// Small powers and factorials come from tables (the same doubles as computed each time).
constexpr std::size_t kTableSize = 400;

struct PowerTables {
  std::array<double, kTableSize> factorial{};
  std::array<double, kTableSize> bruteforce{};  // kBruteforceCardinality^n
  std::array<double, kTableSize> growing{};     // kMinGuessesBeforeGrowingSequence^n
  PowerTables() {
    double f = 1;
    for (std::size_t n = 0; n < kTableSize; ++n) {
      if (n >= 2) f *= static_cast<double>(n);
      factorial[n] = f;
      bruteforce[n] = std::pow(kBruteforceCardinality, static_cast<double>(n));
      growing[n] = std::pow(kMinGuessesBeforeGrowingSequence, static_cast<double>(n));
    }
  }
};

const PowerTables& powers() {
  static const PowerTables tables;
  return tables;
}

double factorial(std::size_t n) {
  if (n < kTableSize) return powers().factorial[n];
  return std::numeric_limits<double>::infinity();  // past 170! already
}

double bruteforcePower(std::size_t n) {
  return n < kTableSize ? powers().bruteforce[n] : std::numeric_limits<double>::infinity();
}

double growingPenalty(std::size_t n) {
  return n < kTableSize ? powers().growing[n] : std::numeric_limits<double>::infinity();
}

// The sum of nCk(total, i) for i from 1 to `upTo`: the ways to pick up to `upTo` of `total` characters.
double variations(std::size_t total, std::size_t upTo) {
  double sum = 0;
  for (std::size_t i = 1; i <= upTo; ++i) sum += nCk(static_cast<double>(total), static_cast<double>(i));
  return sum;
}

// Capitalised, all upper case and last letter upper case count double; other mixtures count every way
// to capitalise that many letters (or to lower-case, when more are upper case).
double uppercaseVariations(Units word) {
  const bool anyUpper = std::any_of(word.begin(), word.end(), isUpper);
  if (word.empty() || !anyUpper) return 1;
  const bool anyLower = std::any_of(word.begin(), word.end(), isLower);
  const auto noUpper = [](Units part) {
    return !part.empty() && std::none_of(part.begin(), part.end(), isUpper);
  };
  if (isUpper(word.front()) && noUpper(word.substr(1))) return 2;                  // Capitalised
  if (isUpper(word.back()) && noUpper(word.substr(0, word.size() - 1))) return 2;  // endS upper
  if (!anyLower) return 2;                                                         // ALL UPPER
  const auto upper = static_cast<std::size_t>(std::count_if(word.begin(), word.end(), isUpper));
  const auto lower = static_cast<std::size_t>(std::count_if(word.begin(), word.end(), isLower));
  return variations(upper + lower, std::min(upper, lower));
}

// For each substitution in use: double when every such letter is substituted, otherwise every way to
// substitute up to as many of the letters (or leave as many unsubstituted).
double l33tVariations(Units token, const std::vector<L33tPair>& subs) {
  double result = 1;
  if (subs.empty()) return result;
  const std::u16string lower = lowerCase(token);
  for (const auto& [subbed, unsubbed] : subs) {
    const auto s = static_cast<std::size_t>(std::count(lower.begin(), lower.end(), subbed));
    const auto u = static_cast<std::size_t>(std::count(lower.begin(), lower.end(), unsubbed));
    if (s == 0 || u == 0) {
      result *= 2;
    } else {
      result *= variations(u + s, std::min(u, s));
    }
  }
  return result;
}

// Average number of neighbours of a key, and number of keys, of an adjacency graph.
struct GraphShape {
  double averageDegree = 0;
  double startingPositions = 0;
};

GraphShape shapeOf(const AdjacencyGraph& graph) {
  std::size_t neighbours = 0;
  for (std::size_t k = 0; k + 1 < graph.neighbours.size(); k += 2)
    if (graph.neighbours[k] != ' ') ++neighbours;
  const auto keys = static_cast<double>(graph.keys.size());
  return {static_cast<double>(neighbours) / keys, keys};
}

// Guesses for a bruteforce part of `length` code units: 10 per character, at least one more than the
// floor of a match of that length, so that a match over the same span wins.
double bruteforceGuesses(std::size_t length) {
  double guesses = bruteforcePower(length);
  if (std::isinf(guesses)) guesses = std::numeric_limits<double>::max();
  const double floor = length == 1 ? kMinSubmatchGuessesSingleChar + 1 : kMinSubmatchGuessesMultiChar + 1;
  return std::max(guesses, floor);
}

// A match's guesses with the floor for a part of a longer password (none for the whole password). NaN
// stays NaN.
double withFloor(double guesses, std::size_t tokenLength, std::size_t passwordLength) {
  double floor = 1;
  if (tokenLength < passwordLength)
    floor = tokenLength == 1 ? kMinSubmatchGuessesSingleChar : kMinSubmatchGuessesMultiChar;
  return guesses < floor ? floor : guesses;
}

// The best sequences found so far that cover the password up to one position, by number of parts
// (several lengths can be kept: a longer sequence with a smaller product may still extend better).
struct Optimum {
  std::size_t length;  // number of parts
  double g;            // length! * product + 10000^(length - 1)
  double pi;           // product of the parts' guesses
  bool bruteforce;     // whether the last part is a bruteforce part
};

class Search {
 public:
  explicit Search(std::size_t n) : optimal_(n) {
    for (auto& at : optimal_) at.reserve(4);
  }

  // Considers the sequence of `length` parts whose last part spans [i, k] with `guesses`, keeping it
  // when no sequence of at most as many parts covering [0, k] fares as well.
  void update(std::size_t i, std::size_t k, double guesses, std::size_t length, bool bruteforce) {
    double pi = guesses;
    if (length > 1) pi *= productAt(i - 1, length - 1);
    const double g = factorial(length) * pi + growingPenalty(length - 1);
    std::vector<Optimum>& at = optimal_[k];
    for (const Optimum& competing : at) {
      if (competing.length > length) continue;
      if (competing.g <= g) return;
    }
    auto place = std::lower_bound(at.begin(), at.end(), length,
                                  [](const Optimum& o, std::size_t l) { return o.length < l; });
    if (place != at.end() && place->length == length) {
      *place = {length, g, pi, bruteforce};
    } else {
      at.insert(place, {length, g, pi, bruteforce});
    }
  }

  // Bruteforce parts ending at k: alone over [0, k], or after any sequence ending before them whose
  // last part is no bruteforce part (two bruteforce parts in a row are never better than one).
  void bruteforceUpdate(std::size_t k, std::size_t n) {
    update(0, k, withFloor(bruteforceGuesses(k + 1), k + 1, n), 1, true);
    for (std::size_t i = 1; i <= k; ++i) {
      const double guesses = withFloor(bruteforceGuesses(k - i + 1), k - i + 1, n);
      const std::vector<Optimum>& before = optimal_[i - 1];
      for (std::size_t e = 0; e < before.size(); ++e) {
        if (before[e].bruteforce) continue;
        update(i, k, guesses, before[e].length + 1, true);
      }
    }
  }

  const std::vector<Optimum>& at(std::size_t k) const { return optimal_[k]; }

 private:
  double productAt(std::size_t k, std::size_t length) const {
    for (const Optimum& o : optimal_[k])
      if (o.length == length) return o.pi;
    return std::numeric_limits<double>::quiet_NaN();  // not reached: callers extend kept sequences
  }

  std::vector<std::vector<Optimum>> optimal_;
};

}  // namespace

std::u16string lowerCase(Units text) {
  std::u16string lower;
  lower.reserve(text.size());
  for (const char16_t c : text) {
    if (isUpper(c)) {
      lower.push_back(static_cast<char16_t>(c - u'A' + u'a'));
    } else if (c == 0x212A) {
      lower.push_back(u'k');
    } else if (c == 0x0130) {
      lower.push_back(u'i');
      lower.push_back(0x0307);
    } else {
      lower.push_back(c);
    }
  }
  return lower;
}

double dictionaryGuesses(Units token, double rank, bool reversed, const std::vector<L33tPair>& subs) {
  return rank * uppercaseVariations(token) * l33tVariations(token, subs) * (reversed ? 2 : 1);
}

double spatialGuesses(bool keypad, std::size_t length, int turns, int shifted) {
  static const GraphShape keyboardShape = shapeOf(kAdjacencyGraphs[0]);
  static const GraphShape keypadShape = shapeOf(kAdjacencyGraphs[2]);
  const GraphShape& shape = keypad ? keypadShape : keyboardShape;
  double guesses = 0;
  // Every walk of up to `length` keys with up to `turns` turns.
  for (std::size_t i = 2; i <= length; ++i) {
    const auto possibleTurns = std::min(static_cast<std::size_t>(turns), i - 1);
    for (std::size_t j = 1; j <= possibleTurns; ++j) {
      guesses += nCk(static_cast<double>(i - 1), static_cast<double>(j - 1)) * shape.startingPositions *
                 std::pow(shape.averageDegree, static_cast<double>(j));
    }
  }
  // Shifted keys count as capitals do.
  if (shifted > 0) {
    const auto s = static_cast<std::size_t>(shifted);
    const std::size_t u = length - s;
    guesses *= u == 0 ? 2 : variations(s + u, std::min(s, u));
  }
  return guesses;
}

double sequenceGuesses(Units token, bool ascending) {
  const char16_t first = token.front();
  double base = 26;
  if (first == u'a' || first == u'A' || first == u'z' || first == u'Z' || first == u'0' || first == u'1' ||
      first == u'9') {
    base = 4;  // the obvious starting points
  } else if (isDigit(first)) {
    base = 10;
  }
  if (!ascending) base *= 2;
  return base * static_cast<double>(token.size());
}

double recentYearGuesses(int year, int referenceYear) {
  return std::max(std::abs(year - referenceYear), kMinYearSpace);
}

double dateGuesses(int year, bool separated, int referenceYear) {
  double guesses = std::max(std::abs(year - referenceYear), kMinYearSpace) * 365.0;
  if (separated) guesses *= 4;  // one of about four separators
  return guesses;
}

double mostGuessableGuesses(Units password, const std::vector<Match>& matches) {
  const std::size_t n = password.size();
  if (n == 0) return 1;
  // The matches by end, each group in the order given (by start).
  std::vector<std::size_t> firstByEnd(n + 1, 0);
  for (const Match& m : matches) ++firstByEnd[m.j + 1];
  for (std::size_t k = 0; k < n; ++k) firstByEnd[k + 1] += firstByEnd[k];
  std::vector<std::size_t> order(matches.size());
  {
    std::vector<std::size_t> next(firstByEnd.begin(), firstByEnd.end() - 1);
    for (std::size_t m = 0; m < matches.size(); ++m) order[next[matches[m].j]++] = m;
  }

  Search search(n);
  for (std::size_t k = 0; k < n; ++k) {
    for (std::size_t o = firstByEnd[k]; o < firstByEnd[k + 1]; ++o) {
      const Match& m = matches[order[o]];
      const double guesses = withFloor(m.guesses, m.j - m.i + 1, n);
      if (m.i > 0) {
        const std::vector<Optimum>& before = search.at(m.i - 1);
        for (std::size_t e = 0; e < before.size(); ++e)
          search.update(m.i, k, guesses, before[e].length + 1, false);
      } else {
        search.update(0, k, guesses, 1, false);
      }
    }
    search.bruteforceUpdate(k, n);
  }
  // The best sequence over the whole password (a NaN estimate is never the best).
  double best = std::numeric_limits<double>::infinity();
  for (const Optimum& o : search.at(n - 1))
    if (o.g < best) best = o.g;
  return best;
}

double estimateGuesses(Units password, int referenceYear) {
  return mostGuessableGuesses(password, omnimatch(password, referenceYear));
}

int guessesToScore(double guesses) noexcept {
  constexpr double delta = 5;
  if (guesses < 1e3 + delta) return 0;
  if (guesses < 1e6 + delta) return 1;
  if (guesses < 1e8 + delta) return 2;
  if (guesses < 1e10 + delta) return 3;
  return 4;
}

}  // namespace qv::strength
