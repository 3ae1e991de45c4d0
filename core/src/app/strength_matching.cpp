// The strength estimator's matching: every part of a password that a pattern explains, as zxcvbn 4.4.2
// finds them (the same matches, reported in the same order), each with its guesses.
//
// The dictionaries are one trie over the six frequency lists, whose nodes carry the word's rank in each
// list; the keyboard graphs are tables from a pair of keys to the direction between them. Both are
// built on first use.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "strength_data.hpp"
#include "strength_estimate.hpp"

namespace qv::strength {
namespace {

constexpr std::uint16_t kInheritedRank = 0xFFFF;  // a name found only through inheritance: no rank

bool isDigit(char16_t c) {
  return c >= u'0' && c <= u'9';
}

// Calls `fn` with each line of a newline-joined text.
template <class Fn>
void forEachLine(std::string_view text, Fn&& fn) {
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    fn(text.substr(start, end - start));
    start = end + 1;
  }
}

// All words of the frequency lists (ASCII, lower case) in a trie; a node that ends a word holds the
// word's rank in each list (0 where the list lacks it).
class Dictionary {
 public:
  Dictionary() {
    std::vector<Word> words;
    words.reserve(100000);
    for (std::size_t list = 0; list < kFrequencyListCount; ++list) {
      std::uint16_t rank = 0;
      forEachLine(kFrequencyLists[list].words, [&](std::string_view w) {
        words.push_back({w, list, ++rank});
      });
    }
    forEachLine(kInheritedNames, [&](std::string_view w) {
      for (std::size_t list = 0; list < kFrequencyListCount; ++list)
        words.push_back({w, list, kInheritedRank});
    });
    std::stable_sort(words.begin(), words.end(),
                     [](const Word& a, const Word& b) { return a.text < b.text; });
    build(words);
  }

  // Reports each word of the lists that `lower` spells from position i, for every i, with its end and
  // rank: emit(i, j, rank) in order of i, then j, then list. Only code units [0, n) are read.
  template <class Emit>
  void find(const std::u16string& lower, std::size_t n, Emit&& emit) const {
    for (std::size_t i = 0; i < n; ++i) {
      std::uint32_t node = 0;
      for (std::size_t j = i; j < n; ++j) {
        const char16_t c = lower[j];
        if (c >= 0x80) break;
        node = child(node, static_cast<char>(c));
        if (node == 0) break;
        const std::int32_t word = nodes_[node].word;
        if (word < 0) continue;
        for (const std::uint16_t rank : ranks_[static_cast<std::size_t>(word)]) {
          if (rank == 0) continue;
          emit(i, j, rank == kInheritedRank ? std::numeric_limits<double>::quiet_NaN() : rank);
        }
      }
    }
  }

 private:
  struct Word {
    std::string_view text;
    std::size_t list;
    std::uint16_t rank;
  };
  struct Node {
    std::uint32_t firstChild = 0;
    std::uint32_t childCount = 0;
    std::int32_t word = -1;  // index into ranks_
    char label = 0;
  };

  // The child of `node` labelled `c`, or 0 (the root is no one's child).
  std::uint32_t child(std::uint32_t node, char c) const {
    if (node == 0) return rootChildren_[static_cast<unsigned char>(c)];
    const Node& parent = nodes_[node];
    for (std::uint32_t k = parent.firstChild, end = parent.firstChild + parent.childCount; k < end; ++k) {
      if (nodes_[k].label == c) return k;
      if (nodes_[k].label > c) break;
    }
    return 0;
  }

  // Breadth first, so that the children of a node lie side by side, in order.
  void build(const std::vector<Word>& words) {
    struct Pending {
      std::uint32_t node;
      std::size_t depth, lo, hi;
    };
    nodes_.emplace_back();
    std::vector<Pending> queue{{0, 0, 0, words.size()}};
    for (std::size_t q = 0; q < queue.size(); ++q) {
      auto [node, depth, lo, hi] = queue[q];
      // The words equal to this node's prefix come first: one word, perhaps in several lists.
      if (lo < hi && words[lo].text.size() == depth) {
        std::array<std::uint16_t, kFrequencyListCount> ranks{};
        for (; lo < hi && words[lo].text.size() == depth; ++lo) {
          // A list's own word outranks the inherited name.
          if (ranks[words[lo].list] == 0 || ranks[words[lo].list] == kInheritedRank)
            ranks[words[lo].list] = words[lo].rank;
        }
        nodes_[node].word = static_cast<std::int32_t>(ranks_.size());
        ranks_.push_back(ranks);
      }
      nodes_[node].firstChild = static_cast<std::uint32_t>(nodes_.size());
      while (lo < hi) {
        const char c = words[lo].text[depth];
        std::size_t end = lo;
        while (end < hi && words[end].text[depth] == c) ++end;
        const auto index = static_cast<std::uint32_t>(nodes_.size());
        Node child;
        child.label = c;
        nodes_.push_back(child);
        ++nodes_[node].childCount;
        if (node == 0) rootChildren_[static_cast<unsigned char>(c)] = index;
        queue.push_back({index, depth + 1, lo, end});
        lo = end;
      }
    }
  }

  std::vector<Node> nodes_;
  std::vector<std::array<std::uint16_t, kFrequencyListCount>> ranks_;
  std::array<std::uint32_t, 128> rootChildren_{};
};

// A keyboard graph as a table over pairs of ASCII keys: the direction from the first to the second
// (its index in the first key's list of neighbours) and whether the second is shifted there; -1 where
// they are not neighbours.
class KeyboardGraph {
 public:
  explicit KeyboardGraph(const AdjacencyGraph& graph)
      : keypad_(graph.name != "qwerty" && graph.name != "dvorak") {
    table_.fill(-1);
    for (std::size_t k = 0; k < graph.keys.size(); ++k) {
      const auto from = static_cast<unsigned char>(graph.keys[k]);
      for (std::size_t d = graph.directions; d-- > 0;) {  // the first direction that has the key wins
        const std::string_view field = graph.neighbours.substr((k * graph.directions + d) * 2, 2);
        for (std::size_t s = 2; s-- > 0;) {
          if (field[s] == ' ') continue;
          table_[from * 128 + static_cast<unsigned char>(field[s])] = static_cast<std::int8_t>(d * 2 + s);
        }
      }
    }
  }

  // -1, or 2 * direction + (1 if the key `to` is shifted), for two code units.
  int step(char16_t from, char16_t to) const {
    if (from >= 0x80 || to >= 0x80) return -1;
    return table_[static_cast<std::size_t>(from) * 128 + to];
  }
  bool keypad() const { return keypad_; }

 private:
  std::array<std::int8_t, 128 * 128> table_{};
  bool keypad_;
};

struct Tables {
  Dictionary dictionary;
  std::array<KeyboardGraph, kAdjacencyGraphCount> graphs{
      KeyboardGraph(kAdjacencyGraphs[0]), KeyboardGraph(kAdjacencyGraphs[1]),
      KeyboardGraph(kAdjacencyGraphs[2]), KeyboardGraph(kAdjacencyGraphs[3])};
};

const Tables& tables() {
  static const Tables built;  // built once, by the first caller (thread-safe)
  return built;
}

Units slice(Units text, std::size_t i, std::size_t j) {
  return text.substr(i, j - i + 1);
}

// ---------------------------------------------------------------------------------------------------
// Dictionary words: as written, reversed, and with l33t substitutions.

void dictionaryMatches(Units password, std::vector<Match>& out) {
  tables().dictionary.find(lowerCase(password), password.size(),
                           [&](std::size_t i, std::size_t j, double rank) {
                             out.push_back({i, j, dictionaryGuesses(slice(password, i, j), rank, false, {})});
                           });
}

void reverseDictionaryMatches(Units password, std::vector<Match>& out) {
  const std::u16string reversed(password.rbegin(), password.rend());
  const std::size_t n = password.size();
  tables().dictionary.find(lowerCase(reversed), n, [&](std::size_t i, std::size_t j, double rank) {
    const std::size_t from = n - 1 - j;
    const std::size_t to = n - 1 - i;
    out.push_back({from, to, dictionaryGuesses(slice(password, from, to), rank, true, {})});
  });
}

// The letters that l33t speakers replace, and with what, in zxcvbn's order.
constexpr std::array<std::pair<char16_t, std::u16string_view>, 12> kL33tTable = {{
    {u'a', u"4@"},
    {u'b', u"8"},
    {u'c', u"({[<"},
    {u'e', u"3"},
    {u'g', u"69"},
    {u'i', u"1!|"},
    {u'l', u"1|7"},
    {u'o', u"0"},
    {u's', u"$5"},
    {u't', u"+7"},
    {u'x', u"%"},
    {u'z', u"2"},
}};

using Substitution = std::vector<L33tPair>;  // (l33t character, letter) in the order they were added

// Every substitution worth trying on the password, as zxcvbn enumerates them: for each letter whose
// l33t characters occur, each substitution so far is extended by one of those characters (a character
// already standing for another letter either keeps that letter or moves to this one).
std::vector<Substitution> l33tSubstitutions(Units password) {
  std::vector<Substitution> subs{{}};
  for (const auto& [letter, characters] : kL33tTable) {
    std::u16string relevant;
    for (const char16_t c : characters)
      if (password.find(c) != Units::npos) relevant.push_back(c);
    if (relevant.empty()) continue;
    std::vector<Substitution> next;
    for (const char16_t c : relevant) {
      for (const Substitution& sub : subs) {
        const auto dup =
            std::find_if(sub.begin(), sub.end(), [&](const L33tPair& p) { return p.first == c; });
        if (dup == sub.end()) {
          Substitution extended = sub;
          extended.emplace_back(c, letter);
          next.push_back(std::move(extended));
        } else {
          Substitution alternative = sub;
          alternative.erase(alternative.begin() + (dup - sub.begin()));
          alternative.emplace_back(c, letter);
          next.push_back(sub);
          next.push_back(std::move(alternative));
        }
      }
    }
    // Repeats go, the first kept. zxcvbn tells them apart by a label of each (pair, position) sorted as
    // text: the texts start with the l33t character, which differs within a substitution, so two labels
    // are equal exactly when the two substitutions hold the same pairs in the same order.
    subs.clear();
    for (Substitution& sub : next)
      if (std::find(subs.begin(), subs.end(), sub) == subs.end()) subs.push_back(std::move(sub));
  }
  return subs;
}

void l33tMatches(Units password, std::vector<Match>& out) {
  for (const Substitution& sub : l33tSubstitutions(password)) {
    if (sub.empty()) break;  // no l33t character in the password
    std::u16string subbed(password);
    for (char16_t& c : subbed) {
      for (const auto& [from, to] : sub) {
        if (c == from) {
          c = to;
          break;
        }
      }
    }
    const std::u16string lowerSubbed = lowerCase(subbed);
    tables().dictionary.find(lowerSubbed, subbed.size(), [&](std::size_t i, std::size_t j, double rank) {
      const Units token = slice(password, i, j);
      // Only matches that take a substitution; and no single characters ("1" for "i").
      if (lowerCase(token) == slice(lowerSubbed, i, j)) return;
      if (token.size() <= 1) return;
      std::vector<L33tPair> used;
      for (const L33tPair& pair : sub)
        if (token.find(pair.first) != Units::npos) used.push_back(pair);
      out.push_back({i, j, dictionaryGuesses(token, rank, false, used)});
    });
  }
}

// ---------------------------------------------------------------------------------------------------
// Keyboard walks: three or more keys, each next to the one before.

bool isShiftedKey(char16_t c) {
  static constexpr std::string_view kShifted = "~!@#$%^&*()_+QWERTYUIOP{}|ASDFGHJKL:\"ZXCVBNM<>?";
  return c < 0x80 && kShifted.find(static_cast<char>(c)) != std::string_view::npos;
}

void spatialMatches(Units password, std::vector<Match>& out) {
  const std::size_t n = password.size();
  for (const KeyboardGraph& graph : tables().graphs) {
    std::size_t i = 0;
    while (i + 1 < n) {
      std::size_t j = i + 1;
      int lastDirection = -1;
      int turns = 0;
      int shifted = !graph.keypad() && isShiftedKey(password[i]) ? 1 : 0;
      for (;;) {
        const int step = j < n ? graph.step(password[j - 1], password[j]) : -1;
        if (step >= 0) {
          const int direction = step / 2;
          if (step % 2 == 1) ++shifted;
          if (direction != lastDirection) {  // every walk starts with a turn
            ++turns;
            lastDirection = direction;
          }
          ++j;
          continue;
        }
        if (j - i > 2) out.push_back({i, j - 1, spatialGuesses(graph.keypad(), j - i, turns, shifted)});
        i = j;
        break;
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------------
// Repeats: a base repeated at least twice in a row ("aaa", "abcabc").

bool isLineTerminator(char16_t c) {
  return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029;
}

// The repeats at position p, as a regular expression's (.+)\1+ finds them (the base holds no line
// terminator): the shortest and the longest base length that repeat, or nothing.
struct RepeatBases {
  std::size_t shortest = 0;
  std::size_t longest = 0;
};

// `end` is where the line that holds p ends.
std::optional<RepeatBases> repeatBasesAt(Units text, std::size_t p, std::size_t end) {
  RepeatBases found;
  for (std::size_t length = 1; 2 * length <= end - p; ++length) {
    if (text[p] != text[p + length] || text.compare(p, length, text.substr(p + length, length)) != 0)
      continue;
    if (found.shortest == 0) found.shortest = length;
    found.longest = length;
  }
  if (found.shortest == 0) return std::nullopt;
  return found;
}

// The length of the base repeated from p, as often as it is.
std::size_t repeatLength(Units text, std::size_t p, std::size_t base) {
  std::size_t length = base;
  while (p + length + base <= text.size() && text.compare(p + length, base, text.substr(p, base)) == 0)
    length += base;
  return length;
}

void repeatMatches(Units password, int referenceYear, std::vector<Match>& out) {
  std::size_t lastIndex = 0;
  while (lastIndex < password.size()) {
    std::size_t p = lastIndex;
    std::optional<RepeatBases> bases;
    std::size_t lineEnd = p;
    for (; p < password.size(); ++p) {
      if (lineEnd <= p) {
        lineEnd = p;
        while (lineEnd < password.size() && !isLineTerminator(password[lineEnd])) ++lineEnd;
      }
      if ((bases = repeatBasesAt(password, p, lineEnd))) break;
    }
    if (!bases) break;
    // The greedy form wins where it covers more ("aabaab"), the lazy one otherwise ("aaaaa").
    const std::size_t greedy = repeatLength(password, p, bases->longest);
    const std::size_t lazy = repeatLength(password, p, bases->shortest);
    std::size_t length = lazy;
    std::size_t base = bases->shortest;
    if (greedy > lazy) {
      length = greedy;
      // The greedy base may itself repeat ("aab aab" in "aabaabaabaab"): the shortest period of the match.
      const Units token = password.substr(p, length);
      for (base = 1; base < length; ++base)
        if (length % base == 0 && repeatLength(token, 0, base) == length) break;
    }
    const double baseGuesses = estimateGuesses(password.substr(p, base), referenceYear);
    out.push_back({p, p + length - 1, baseGuesses * static_cast<double>(length / base)});
    lastIndex = p + length;
  }
}

// ---------------------------------------------------------------------------------------------------
// Sequences: code units that step by the same amount ("abcd", "9753", "zyx").

constexpr int kMaxSequenceDelta = 5;

void sequenceMatches(Units password, std::vector<Match>& out) {
  const std::size_t n = password.size();
  if (n <= 1) return;
  const auto add = [&](std::size_t i, std::size_t j, int delta) {
    const int size = std::abs(delta);
    if ((j - i > 1 || size == 1) && size > 0 && size <= kMaxSequenceDelta)
      out.push_back({i, j, sequenceGuesses(slice(password, i, j), delta > 0)});
  };
  std::size_t i = 0;
  std::optional<int> lastDelta;
  for (std::size_t k = 1; k < n; ++k) {
    const int delta = static_cast<int>(password[k]) - static_cast<int>(password[k - 1]);
    if (!lastDelta) lastDelta = delta;
    if (delta == *lastDelta) continue;
    const std::size_t j = k - 1;
    add(i, j, *lastDelta);
    i = j;
    lastDelta = delta;
  }
  add(i, n - 1, *lastDelta);
}

// ---------------------------------------------------------------------------------------------------
// Recent years: 1900 to 2019, left to right without overlap.

void recentYearMatches(Units password, int referenceYear, std::vector<Match>& out) {
  const std::size_t n = password.size();
  std::size_t p = 0;
  while (p + 4 <= n) {
    std::size_t q = p;
    for (; q + 4 <= n; ++q) {
      const Units t = password.substr(q, 4);
      if (!isDigit(t[2]) || !isDigit(t[3])) continue;
      if ((t[0] == u'1' && t[1] == u'9') || (t[0] == u'2' && t[1] == u'0' && (t[2] == u'0' || t[2] == u'1')))
        break;
    }
    if (q + 4 > n) break;
    int year = 0;
    for (std::size_t k = q; k < q + 4; ++k) year = year * 10 + (password[k] - u'0');
    out.push_back({q, q + 3, recentYearGuesses(year, referenceYear)});
    p = q + 4;
  }
}

// ---------------------------------------------------------------------------------------------------
// Dates: day, month and a two- or four-digit year in any order with the year first or last, written
// with no separator (4 to 8 digits) or with one separator twice (6 to 10 characters).

constexpr int kDateMinYear = 1000;
constexpr int kDateMaxYear = 2050;

struct Date {
  int year;
  int month;
  int day;
};

std::optional<std::pair<int, int>> dayMonth(int a, int b) {
  for (const auto& [d, m] : {std::pair{a, b}, std::pair{b, a}})
    if (d >= 1 && d <= 31 && m >= 1 && m <= 12) return std::pair{d, m};
  return std::nullopt;
}

std::optional<Date> intsToDate(const std::array<int, 3>& ints) {
  if (ints[1] > 31 || ints[1] <= 0) return std::nullopt;  // the middle is never a year
  int over12 = 0;
  int over31 = 0;
  int under1 = 0;
  for (const int v : ints) {
    if ((v > 99 && v < kDateMinYear) || v > kDateMaxYear) return std::nullopt;
    if (v > 31) ++over31;
    if (v > 12) ++over12;
    if (v <= 0) ++under1;
  }
  if (over31 >= 2 || over12 == 3 || under1 >= 2) return std::nullopt;
  const std::array<std::pair<int, std::pair<int, int>>, 2> splits = {{
      {ints[2], {ints[0], ints[1]}},  // year last
      {ints[0], {ints[1], ints[2]}},  // year first
  }};
  for (const auto& [year, rest] : splits) {
    if (year >= kDateMinYear && year <= kDateMaxYear) {
      const auto dm = dayMonth(rest.first, rest.second);
      if (!dm) return std::nullopt;  // a four-digit year with no day and month beside it
      return Date{year, dm->second, dm->first};
    }
  }
  for (const auto& [year, rest] : splits) {
    if (const auto dm = dayMonth(rest.first, rest.second)) {
      const int fullYear = year > 99 ? year : year > 50 ? year + 1900 : year + 2000;
      return Date{fullYear, dm->second, dm->first};
    }
  }
  return std::nullopt;
}

int digitsValue(Units digits) {
  int v = 0;
  for (const char16_t c : digits) v = v * 10 + (c - u'0');
  return v;
}

// JavaScript's \s.
bool isJsSpace(char16_t c) {
  return c == u'\t' || c == u'\n' || c == 0x0B || c == 0x0C || c == u'\r' || c == u' ' || c == 0x00A0 ||
         c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

bool isDateSeparator(char16_t c) {
  return isJsSpace(c) || c == u'/' || c == u'\\' || c == u'_' || c == u'.' || c == u'-';
}

// Splits of a 4- to 8-digit date without separators: where the second and third number start.
constexpr std::array<std::array<std::pair<std::size_t, std::size_t>, 4>, 9> kDateSplits = {{
    {},
    {},
    {},
    {},
    {{{1, 2}, {2, 3}}},                  // 1 1 91, 91 1 1
    {{{1, 3}, {2, 3}}},                  // 1 11 91, 11 1 91
    {{{1, 2}, {2, 4}, {4, 5}}},          // 1 1 1991, 11 11 91, 1991 1 1
    {{{1, 3}, {2, 3}, {4, 5}, {4, 6}}},  // 1 11 1991, 11 1 1991, 1991 1 11, 1991 11 1
    {{{2, 4}, {4, 6}}},                  // 11 11 1991, 1991 11 11
}};

// The numbers of a separated date "d{1,4} s d{1,2} s d{1,4}" (the same separator twice), if it is one.
std::optional<std::array<int, 3>> separatedNumbers(Units token) {
  std::size_t k = 0;
  const auto digits = [&](std::size_t most) -> std::optional<int> {
    const std::size_t start = k;
    while (k < token.size() && isDigit(token[k])) ++k;
    if (k == start || k - start > most) return std::nullopt;
    return digitsValue(token.substr(start, k - start));
  };
  const auto first = digits(4);
  if (!first || k >= token.size() || !isDateSeparator(token[k])) return std::nullopt;
  const char16_t separator = token[k++];
  const auto second = digits(2);
  if (!second || k >= token.size() || token[k] != separator) return std::nullopt;
  ++k;
  const auto third = digits(4);
  if (!third || k != token.size()) return std::nullopt;
  return std::array<int, 3>{*first, *second, *third};
}

void dateMatches(Units password, int referenceYear, std::vector<Match>& out) {
  struct Found {
    std::size_t i, j;
    int year;
    bool separated;
  };
  std::vector<Found> found;
  const std::size_t n = password.size();
  for (std::size_t i = 0; i + 4 <= n; ++i) {
    for (std::size_t j = i + 3; j <= i + 7 && j < n; ++j) {
      const Units token = slice(password, i, j);
      if (!std::all_of(token.begin(), token.end(), isDigit)) continue;
      // Of the readings, the one whose year is closest to the reference year.
      std::optional<Date> best;
      for (const auto& [k, l] : kDateSplits[token.size()]) {
        if (k == 0) break;
        const auto date = intsToDate({digitsValue(token.substr(0, k)), digitsValue(token.substr(k, l - k)),
                                      digitsValue(token.substr(l))});
        if (date && (!best || std::abs(date->year - referenceYear) < std::abs(best->year - referenceYear)))
          best = date;
      }
      if (best) found.push_back({i, j, best->year, false});
    }
  }
  for (std::size_t i = 0; i + 6 <= n; ++i) {
    for (std::size_t j = i + 5; j <= i + 9 && j < n; ++j) {
      const auto numbers = separatedNumbers(slice(password, i, j));
      if (!numbers) continue;
      if (const auto date = intsToDate(*numbers)) found.push_back({i, j, date->year, true});
    }
  }
  // Dates inside other dates are noise ("2015_06_04" holds "15_06_04", "5_06_04", ...).
  for (std::size_t a = 0; a < found.size(); ++a) {
    bool inside = false;
    for (std::size_t b = 0; b < found.size() && !inside; ++b)
      inside = b != a && found[b].i <= found[a].i && found[b].j >= found[a].j;
    if (!inside)
      out.push_back({found[a].i, found[a].j, dateGuesses(found[a].year, found[a].separated, referenceYear)});
  }
}

}  // namespace

std::vector<Match> omnimatch(Units password, int referenceYear) {
  std::vector<Match> matches;
  matches.reserve(32);
  dictionaryMatches(password, matches);
  reverseDictionaryMatches(password, matches);
  l33tMatches(password, matches);
  spatialMatches(password, matches);
  repeatMatches(password, referenceYear, matches);
  sequenceMatches(password, matches);
  recentYearMatches(password, referenceYear, matches);
  dateMatches(password, referenceYear, matches);
  std::stable_sort(matches.begin(), matches.end(),
                   [](const Match& a, const Match& b) { return a.i != b.i ? a.i < b.i : a.j < b.j; });
  return matches;
}

}  // namespace qv::strength
