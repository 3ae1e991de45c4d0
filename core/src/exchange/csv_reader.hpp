#pragma once
// A fast CSV reader for import files: finds the line break and the delimiter itself, and hands out the
// cells as views into the input (only cells with doubled quotes are copied).

#include <cstddef>
#include <memory>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace qv::csv {

/// A malformed CSV text (an unterminated quoted cell, text after a closing quote, no delimiter found).
class CsvError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The delimiters tried, in order: comma, tab, pipe, semicolon, record separator, unit separator.
inline constexpr std::string_view kDelimiters{",\t|;\x1e\x1f", 6};

/// The rows of a CSV text. Cells view the parsed text, which must outlive the table.
class CsvTable {
 public:
  /// Number of rows (a line break at the very end starts no further row).
  [[nodiscard]] std::size_t size() const noexcept { return rowEnds_.size(); }
  /// Number of cells of all rows together.
  [[nodiscard]] std::size_t cellCount() const noexcept { return cells_.size(); }
  /// True when the text held no row at all.
  [[nodiscard]] bool empty() const noexcept { return rowEnds_.empty(); }
  /// The cells of row `i` (at least one; an empty line is one empty cell).
  [[nodiscard]] std::span<const std::string_view> row(std::size_t i) const noexcept {
    const std::size_t begin = i == 0 ? 0 : rowEnds_[i - 1];
    return {cells_.data() + begin, rowEnds_[i] - begin};
  }
  /// The delimiter that was detected.
  [[nodiscard]] char delimiter() const noexcept { return delimiter_; }
  /// The line break that was detected ("\n", "\r\n" or "\r").
  [[nodiscard]] std::string_view newline() const noexcept { return newline_; }

 private:
  friend CsvTable parseCsv(std::string_view text);
  friend class TableBuilder;

  std::vector<std::string_view> cells_;
  std::vector<std::size_t> rowEnds_;
  // Texts of quoted cells that held doubled quotes (never reallocated, so views stay valid).
  std::unique_ptr<char[]> unquoted_;
  char delimiter_ = ',';
  std::string_view newline_ = "\n";
};

/// The line break of a text: the first one outside quoted cells ("\n" when there is none).
[[nodiscard]] std::string_view detectNewline(std::string_view text) noexcept;

/// Reads a CSV text (a leading UTF-8 byte-order mark is dropped). Throws CsvError for malformed text
/// or when no delimiter gives more than 1.99 cells per row on average over the first ten non-empty
/// rows. A text without any non-empty row gives an empty table.
[[nodiscard]] CsvTable parseCsv(std::string_view text);

/// True for a row that is a single empty cell (an empty line).
[[nodiscard]] inline bool isEmptyRow(std::span<const std::string_view> row) noexcept {
  return row.size() == 1 && row[0].empty();
}

}  // namespace qv::csv
