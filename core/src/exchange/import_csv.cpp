// Generic CSV import: a column mapping guessed from the header row (or the values), then one item per
// row, with the mapping handed back so that the user can correct it and import again.
#include <algorithm>
#include <cstddef>
#include <exception>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "quorvane/encoding/huge_pages.hpp"
#include "import_support.hpp"
#include "quorvane/encoding/error.hpp"
#include "quorvane/encoding/text.hpp"
#include "quorvane/exchange/import.hpp"
#include "quorvane/model/field.hpp"
#include "quorvane/model/item.hpp"

namespace qv {

namespace {

constexpr std::string_view kNameType = "name";
constexpr std::string_view kTagsType = "tags";
constexpr std::string_view kSkipType = "skip";
constexpr std::string_view kTextType = "text";
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
// Values a fresh mapping may hold beyond two per cell of the file (the rest pads short rows).
constexpr std::size_t kPaddingAllowance = std::size_t{1} << 20;
// Files with at least this many data rows have their items built by two threads (below it, starting a
// thread costs about what the second core saves).
constexpr std::size_t kTwoThreadRows = 4096;

using Row = std::span<const std::string_view>;

// The table rows that hold data.
std::vector<std::size_t> dataRowsOf(const csv::CsvTable& table, bool columnsOnFirstRow) {
  std::vector<std::size_t> rows;
  rows.reserve(table.size());
  for (std::size_t r = columnsOnFirstRow ? 1 : 0; r < table.size(); ++r)
    if (!csv::isEmptyRow(table.row(r))) rows.push_back(r);
  return rows;
}

// A fresh mapping: one column per cell of the widest row, typed from the header and first value.
std::vector<ItemColumn> freshColumns(const std::shared_ptr<const importing::CsvSheet>& sheet,
                                     bool columnsOnFirstRow) {
  const csv::CsvTable& table = sheet->table;
  std::size_t width = 0;
  for (std::size_t r = 0; r < table.size(); ++r) width = std::max(width, table.row(r).size());
  const Row header = columnsOnFirstRow ? table.row(0) : Row();

  // Short rows read as padded with empty values; a file whose rows are mostly far shorter than its
  // widest one (a few bytes that would show as a huge table) is refused.
  const std::size_t rows = table.size() - (columnsOnFirstRow ? 1 : 0);
  if (width * rows > 2 * table.cellCount() + kPaddingAllowance)
    throw Err(ErrorCode::INVALID_CSV, "Failed to parse .csv file.");

  // Each column's first non-empty value, found in one pass over the cells.
  std::vector<std::string_view> firstValues(width);
  std::size_t missing = width;
  for (const std::size_t r : sheet->dataRows) {
    if (missing == 0) break;
    const Row row = table.row(r);
    for (std::size_t c = 0; c < row.size(); ++c) {
      if (firstValues[c].empty() && !row[c].empty()) {
        firstValues[c] = row[c];
        --missing;
      }
    }
  }

  std::vector<ItemColumn> columns(width);
  for (std::size_t c = 0; c < width; ++c) {
    ItemColumn& column = columns[c];
    const std::string_view headerCell = importing::cellAt(header, c);
    column.type = std::string(toWire(guessFieldType(headerCell, firstValues[c])));
    // A column beyond the header row has no name of its own; it is named like a column without one.
    column.name = c < header.size() ? toLowerCase(headerCell) : column.type;
    column.displayName = capitalize(column.name);
    column.values = ColumnValues(sheet, c);
  }

  bool named = false;
  bool tagged = false;
  for (auto& column : columns) {
    if (!named && column.name == kNameType) {
      column.type = kNameType;
      named = true;
    } else if (!tagged && (column.name == kTagsType || column.name == "category")) {
      column.type = kTagsType;
      tagged = true;
    }
  }
  if (!named && !columns.empty()) columns[0].type = kNameType;
  return columns;
}

std::size_t firstOfType(const std::vector<ItemColumn>& columns, std::string_view type) {
  for (std::size_t c = 0; c < columns.size(); ++c)
    if (columns[c].type == type) return c;
  return kNone;
}

// Tags from a cell: the pieces between commas, as they are; empty pieces are no tags.
std::vector<std::string> splitTags(std::string_view cell) {
  std::vector<std::string> tags;
  while (true) {
    const std::size_t comma = cell.find(',');
    const std::string_view piece = cell.substr(0, comma);
    if (!piece.empty()) tags.emplace_back(piece);
    if (comma == std::string_view::npos) break;
    cell.remove_prefix(comma + 1);
  }
  return tags;
}

}  // namespace

ColumnValues::ColumnValues(std::vector<std::string> values) : own_(std::move(values)) {}

ColumnValues::ColumnValues(std::initializer_list<std::string_view> values) {
  own_.reserve(values.size());
  for (const std::string_view value : values) own_.emplace_back(value);
}

ColumnValues::ColumnValues(std::shared_ptr<const importing::CsvSheet> sheet, std::size_t column) noexcept
    : sheet_(std::move(sheet)), column_(column) {}

std::size_t ColumnValues::size() const noexcept { return sheet_ ? sheet_->dataRows.size() : own_.size(); }

std::string_view ColumnValues::operator[](std::size_t row) const noexcept {
  if (!sheet_) return own_[row];
  return importing::cellAt(sheet_->table.row(sheet_->dataRows[row]), column_);
}

std::vector<std::string> ColumnValues::toStrings() const {
  std::vector<std::string> out;
  out.reserve(size());
  for (const std::string_view value : *this) out.emplace_back(value);
  return out;
}

bool operator==(const ColumnValues& a, const ColumnValues& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

CsvImportResult asCSV(std::string_view text, std::vector<ItemColumn> columns, bool columnsOnFirstRow) {
  // A fresh mapping keeps the file's cells as its columns' values, so the text is copied to live with
  // them; a given mapping already has its values and the text is only read.
  std::shared_ptr<importing::CsvSheet> sheet;
  csv::CsvTable ownTable;
  const csv::CsvTable* table = &ownTable;
  std::vector<std::size_t> ownRows;
  const std::vector<std::size_t>* dataRows = &ownRows;
  if (columns.empty()) {
    sheet = std::make_shared<importing::CsvSheet>();
    sheet->text.assign(text);
    sheet->table = importing::readCsv(sheet->text);
    if (sheet->table.empty()) throw Err(ErrorCode::INVALID_CSV, "No rows found in .csv file.");
    sheet->dataRows = dataRowsOf(sheet->table, columnsOnFirstRow);
    table = &sheet->table;
    dataRows = &sheet->dataRows;
    columns = freshColumns(sheet, columnsOnFirstRow);
  } else {
    ownTable = importing::readCsv(text);
    if (ownTable.empty()) throw Err(ErrorCode::INVALID_CSV, "No rows found in .csv file.");
    ownRows = dataRowsOf(ownTable, columnsOnFirstRow);
  }

  std::size_t nameIndex = firstOfType(columns, kNameType);
  if (nameIndex == kNone) nameIndex = 0;
  const std::size_t tagsIndex = firstOfType(columns, kTagsType);

  // Per column: whether its cells become fields, and with which type (empty: guessed per value).
  std::vector<char> isField(columns.size());
  for (std::size_t c = 0; c < columns.size(); ++c)
    isField[c] = c != nameIndex && c != tagsIndex && columns[c].type != kSkipType;

  // One item per data row, from the rows [begin, end) into `out`.
  auto build = [&](std::size_t begin, std::size_t end, std::vector<VaultItem>& out) {
    importing::ItemIds ids;
    for (std::size_t k = begin; k < end; ++k) {
      const Row row = table->row((*dataRows)[k]);
      const std::size_t cells = std::min(row.size(), columns.size());
      std::size_t count = 0;
      for (std::size_t c = 0; c < cells; ++c) count += isField[c] && !row[c].empty() ? 1 : 0;
      std::vector<Field> fields;
      fields.reserve(count);
      for (std::size_t c = 0; c < cells; ++c) {
        if (!isField[c] || row[c].empty()) continue;
        const ItemColumn& column = columns[c];
        Field& field = fields.emplace_back();
        field.type = column.type.empty() ? std::string(toWire(guessFieldType(column.displayName, row[c])))
                                         : column.type;
        field.name = column.displayName;
        field.value.assign(row[c]);
      }
      std::vector<std::string> tags;
      if (tagsIndex != kNone) tags = splitTags(importing::cellAt(row, tagsIndex));
      ids.add(out, importing::cellAt(row, nameIndex), std::move(fields), std::move(tags));
    }
  };

  CsvImportResult result;
  const std::size_t n = dataRows->size();
  result.items.reserve(n);
  detail::adviseHugePages(result.items.data(), n * sizeof(VaultItem));
  if (n < kTwoThreadRows) {
    build(0, n, result.items);
  } else {
    // Building the items is mostly allocating their texts; a second thread builds the later half in
    // its own allocator arena, and its items are moved behind the earlier half.
    const std::size_t split = n / 2;
    std::vector<VaultItem> later;
    later.reserve(n - split);
    detail::adviseHugePages(later.data(), later.capacity() * sizeof(VaultItem));
    std::exception_ptr failure;
    {
      std::jthread worker([&] {
        try {
          build(split, n, later);
        } catch (...) {
          failure = std::current_exception();
        }
      });
      build(0, split, result.items);
    }  // joins the worker, also when the earlier half failed
    if (failure) std::rethrow_exception(failure);
    std::move(later.begin(), later.end(), std::back_inserter(result.items));
  }
  result.columns = std::move(columns);
  return result;
}

void setNameColumn(std::vector<ItemColumn>& columns, std::size_t index) {
  if (index >= columns.size()) throw Failure("There is no such column.");
  for (std::size_t c = 0; c < columns.size(); ++c)
    if (c != index && columns[c].type == kNameType) columns[c].type = kTextType;
  columns[index].type = kNameType;
}

void setTagsColumn(std::vector<ItemColumn>& columns, std::optional<std::size_t> index) {
  if (index && *index >= columns.size()) throw Failure("There is no such column.");
  for (std::size_t c = 0; c < columns.size(); ++c)
    if (c != index && columns[c].type == kTagsType) columns[c].type = kTextType;
  if (index) columns[*index].type = kTagsType;
}

}  // namespace qv
