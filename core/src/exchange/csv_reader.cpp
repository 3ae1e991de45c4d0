#include "csv_reader.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qv::csv {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// Rows looked at when choosing the delimiter.
constexpr std::size_t kPreviewRows = 10;

enum class Newline { Lf, CrLf, Cr };

Newline newlineKind(std::string_view newline) {
  if (newline == "\r\n") return Newline::CrLf;
  return newline == "\r" ? Newline::Cr : Newline::Lf;
}

// Length of the line break that starts at p[i] (0 when none does).
inline std::size_t newlineAt(const char* p, std::size_t i, std::size_t n, Newline nl) noexcept {
  switch (nl) {
    case Newline::Lf:
      return p[i] == '\n' ? 1 : 0;
    case Newline::Cr:
      return p[i] == '\r' ? 1 : 0;
    case Newline::CrLf:
      return p[i] == '\r' && i + 1 < n && p[i + 1] == '\n' ? 2 : 0;
  }
  return 0;
}

// First position in [i, n) that holds a or b; n when there is none.
inline std::size_t findEither(const char* p, std::size_t i, std::size_t n, char a, char b) noexcept {
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi8(a);
  const __m128i vb = _mm_set1_epi8(b);
  while (i + 16 <= n) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, va), _mm_cmpeq_epi8(chunk, vb)));
    if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    i += 16;
  }
#endif
  for (; i < n; ++i)
    if (p[i] == a || p[i] == b) return i;
  return n;
}

// First position in [i, n) holding a quote; n when there is none.
inline std::size_t findQuote(const char* p, std::size_t i, std::size_t n) noexcept {
  if (i >= n) return n;
  const void* q = std::memchr(p + i, '"', n - i);
  return q == nullptr ? n : static_cast<std::size_t>(static_cast<const char*>(q) - p);
}

// Where an unquoted cell that starts at i ends: the next delimiter or line break, or n.
inline std::size_t unquotedEnd(const char* p, std::size_t i, std::size_t n, char delimiter,
                               Newline nl) noexcept {
  const char first = nl == Newline::Lf ? '\n' : '\r';
  for (;;) {
    const std::size_t k = findEither(p, i, n, delimiter, first);
    // A lone carriage return is cell text when lines end with CR LF.
    if (k < n && p[k] == '\r' && nl == Newline::CrLf && !(k + 1 < n && p[k + 1] == '\n')) {
      i = k + 1;
      continue;
    }
    return k;
  }
}

// Storage for cells whose quotes had to be undone; sized once, so earlier cells stay where they are.
struct Arena {
  std::unique_ptr<char[]> buffer;
  std::size_t used = 0;

  // Room for `size` more bytes; the whole input is an upper bound on all unquoted texts together.
  char* reserve(std::size_t total) {
    if (!buffer) buffer = std::make_unique_for_overwrite<char[]>(total);
    return buffer.get() + used;
  }
};

// Walks the cells of `text`, handing each to `sink.cell` and ending rows with `sink.endRow` (given the
// offset where the next row starts; it returns false to stop early). Strict walks throw CsvError on
// malformed text; lenient ones (used to preview) read on as well as they can and skip undoing quotes
// when no arena is given.
template <bool Strict, class Sink>
void scan(std::string_view text, char delimiter, Newline nl, Sink& sink, Arena* arena) {
  const char* p = text.data();
  const std::size_t n = text.size();
  if (n == 0) return;
  std::size_t i = 0;
  for (;;) {
    std::string_view value;
    if (i < n && p[i] == '"') {
      const std::size_t open = i;
      std::size_t q = findQuote(p, open + 1, n);
      if (q == n) {
        if constexpr (Strict) throw CsvError("Unterminated quoted cell");
        sink.cell(text.substr(open + 1));
        sink.endRow(n);
        return;
      }
      if (q + 1 < n && p[q + 1] == '"') {
        // Doubled quotes: each pair stands for one quote, so the cell is copied without them.
        char* out = arena != nullptr ? arena->reserve(n) : nullptr;
        std::size_t length = 0;
        std::size_t start = open + 1;
        for (;;) {
          const bool doubled = q + 1 < n && p[q + 1] == '"';
          const std::size_t piece = q - start + (doubled ? 1 : 0);
          if (out != nullptr) std::memcpy(out + length, p + start, piece);
          length += piece;
          if (!doubled) break;
          start = q + 2;
          q = findQuote(p, start, n);
          if (q == n) {
            if constexpr (Strict) throw CsvError("Unterminated quoted cell");
            sink.cell(text.substr(open + 1));
            sink.endRow(n);
            return;
          }
        }
        if (out != nullptr) {
          arena->used += length;
          value = std::string_view(out, length);
        } else {
          value = text.substr(open + 1, length);  // a stand-in of the right length for previews
        }
      } else {
        value = text.substr(open + 1, q - open - 1);
      }
      i = q + 1;
      while (i < n && p[i] == ' ') ++i;
      if (i < n && p[i] != delimiter && newlineAt(p, i, n, nl) == 0) {
        if constexpr (Strict) throw CsvError("Unexpected text after a closing quote");
        i = unquotedEnd(p, i, n, delimiter, nl);
      }
    } else {
      const std::size_t end = unquotedEnd(p, i, n, delimiter, nl);
      value = text.substr(i, end - i);
      i = end;
    }
    sink.cell(value);
    if (i >= n) {
      sink.endRow(n);
      return;
    }
    if (p[i] == delimiter) {
      ++i;
      continue;
    }
    // A cell ends only at a delimiter or a line break, so there is one here; step at least one byte.
    const std::size_t lineBreak = newlineAt(p, i, n, nl);
    i += lineBreak == 0 ? 1 : lineBreak;
    if (!sink.endRow(i) || i >= n) return;
  }
}

// Cell counts of the first non-empty rows.
struct PreviewSink {
  std::array<std::size_t, kPreviewRows> counts{};
  std::size_t rows = 0;
  std::size_t cells = 0;
  std::size_t end = 0;  // where the text after the previewed rows starts
  bool firstEmpty = false;

  void cell(std::string_view value) noexcept {
    if (cells == 0) firstEmpty = value.empty();
    ++cells;
  }
  bool endRow(std::size_t next) noexcept {
    end = next;
    if (!(cells == 1 && firstEmpty)) counts[rows++] = cells;
    cells = 0;
    return rows < kPreviewRows;
  }
};

}  // namespace

class TableBuilder {
 public:
  explicit TableBuilder(CsvTable& table) : table_(table) {}
  void cell(std::string_view value) { table_.cells_.push_back(value); }
  bool endRow(std::size_t /*next*/) {
    table_.rowEnds_.push_back(table_.cells_.size());
    return true;
  }

 private:
  CsvTable& table_;
};

std::string_view detectNewline(std::string_view text) noexcept {
  auto kindAt = [&](std::size_t i) -> std::string_view {
    if (text[i] == '\n') return "\n";
    return i + 1 < text.size() && text[i + 1] == '\n' ? std::string_view("\r\n") : std::string_view("\r");
  };
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"')
      quoted = !quoted;
    else if (!quoted && (c == '\n' || c == '\r'))
      return kindAt(i);
  }
  // Unbalanced quotes: take the first line break anywhere.
  const std::size_t any = text.find_first_of("\r\n");
  return any == std::string_view::npos ? std::string_view("\n") : kindAt(any);
}

CsvTable parseCsv(std::string_view text) {
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  CsvTable table;
  table.newline_ = detectNewline(text);
  const Newline nl = newlineKind(table.newline_);

  // The delimiter: among those giving more than 1.99 cells per row on average, the one whose cell
  // count changes least from row to row, then the one with more cells.
  std::optional<char> best;
  std::size_t bestDelta = 0;
  double bestAverage = 0;
  double bestRowsPerByte = 0;
  for (const char candidate : kDelimiters) {
    PreviewSink preview;
    scan<false>(text, candidate, nl, preview, nullptr);
    if (preview.rows == 0) return table;  // only empty lines: there is nothing to read
    std::size_t total = 0;
    std::size_t delta = 0;
    for (std::size_t r = 0; r < preview.rows; ++r) {
      total += preview.counts[r];
      if (r > 0) {
        const std::size_t a = preview.counts[r];
        const std::size_t b = preview.counts[r - 1];
        delta += a > b ? a - b : b - a;
      }
    }
    const double average = static_cast<double>(total) / static_cast<double>(preview.rows);
    if (average <= 1.99) continue;
    if (!best || delta < bestDelta || (delta == bestDelta && average > bestAverage)) {
      best = candidate;
      bestDelta = delta;
      bestAverage = average;
      bestRowsPerByte =
          static_cast<double>(preview.rows) / static_cast<double>(std::max<std::size_t>(preview.end, 1));
    }
  }
  if (!best) throw CsvError("No delimiter found");
  table.delimiter_ = *best;

  // Room for the rows and cells the preview suggests (never more than a few bytes of room per byte of
  // text, whatever the preview looked like), so that large files are not copied while growing.
  const double limit = static_cast<double>(text.size()) / 4 + 16;
  const double rows = std::min(bestRowsPerByte * static_cast<double>(text.size()) * 1.1 + 16, limit);
  table.rowEnds_.reserve(static_cast<std::size_t>(rows));
  table.cells_.reserve(static_cast<std::size_t>(std::min(rows * bestAverage, limit)));

  Arena arena;
  TableBuilder builder(table);
  scan<true>(text, *best, nl, builder, &arena);
  table.unquoted_ = std::move(arena.buffer);
  return table;
}

}  // namespace qv::csv
