// Generic CSV import: a column mapping guessed from the header row (or the values), then one item per
// row, with the mapping handed back so that the user can correct it and import again.
#include <algorithm>
#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "import_support.hpp"
#include "quorvane/error.hpp"
#include "quorvane/field.hpp"
#include "quorvane/import.hpp"
#include "quorvane/item.hpp"
#include "quorvane/text.hpp"

namespace qv {

namespace {

constexpr std::string_view kNameType = "name";
constexpr std::string_view kTagsType = "tags";
constexpr std::string_view kSkipType = "skip";
constexpr std::string_view kTextType = "text";
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
// Values a fresh mapping may hold beyond two per cell of the file (the rest pads short rows).
constexpr std::size_t kPaddingAllowance = std::size_t{1} << 20;

using Row = std::span<const std::string_view>;

// A fresh mapping: one column per cell of the widest row, typed from the header and first value.
std::vector<ItemColumn> freshColumns(const csv::CsvTable& table, bool columnsOnFirstRow) {
  std::size_t width = 0;
  for (std::size_t r = 0; r < table.size(); ++r) width = std::max(width, table.row(r).size());
  const Row header = columnsOnFirstRow ? table.row(0) : Row();
  const std::size_t firstData = columnsOnFirstRow ? 1 : 0;

  const std::size_t rows = table.size() - firstData;
  // Short rows are padded with empty values; a file whose rows are mostly far shorter than its widest
  // one (a few bytes that would ask for a huge table) is refused.
  if (width * rows > 2 * table.cellCount() + kPaddingAllowance)
    throw Err(ErrorCode::INVALID_CSV, "Failed to parse .csv file.");
  std::vector<ItemColumn> columns(width);
  for (auto& column : columns) column.values.reserve(rows);
  for (std::size_t r = firstData; r < table.size(); ++r) {
    const Row row = table.row(r);
    if (csv::isEmptyRow(row)) continue;
    for (std::size_t c = 0; c < width; ++c) columns[c].values.emplace_back(importing::cellAt(row, c));
  }

  for (std::size_t c = 0; c < width; ++c) {
    ItemColumn& column = columns[c];
    const std::string_view headerCell = importing::cellAt(header, c);
    std::string_view firstValue;
    for (const auto& value : column.values) {
      if (!value.empty()) {
        firstValue = value;
        break;
      }
    }
    column.type = std::string(toWire(guessFieldType(headerCell, firstValue)));
    // A column beyond the header row has no name of its own; it is named like a column without one.
    column.name = c < header.size() ? toLowerCase(headerCell) : column.type;
    column.displayName = capitalize(column.name);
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

CsvImportResult asCSV(std::string_view text, std::vector<ItemColumn> columns, bool columnsOnFirstRow) {
  const csv::CsvTable table = importing::readCsv(text);
  if (table.empty()) throw Err(ErrorCode::INVALID_CSV, "No rows found in .csv file.");
  if (columns.empty()) columns = freshColumns(table, columnsOnFirstRow);

  std::size_t nameIndex = firstOfType(columns, kNameType);
  if (nameIndex == kNone) nameIndex = 0;
  const std::size_t tagsIndex = firstOfType(columns, kTagsType);

  // Per column: whether its cells become fields, and with which type (empty: guessed per value).
  std::vector<char> isField(columns.size());
  for (std::size_t c = 0; c < columns.size(); ++c)
    isField[c] = c != nameIndex && c != tagsIndex && columns[c].type != kSkipType;

  CsvImportResult result;
  importing::ItemIds ids;
  const std::size_t firstData = columnsOnFirstRow ? 1 : 0;
  result.items.reserve(table.size() - std::min(firstData, table.size()));
  for (std::size_t r = firstData; r < table.size(); ++r) {
    const Row row = table.row(r);
    if (csv::isEmptyRow(row)) continue;
    const std::size_t cells = std::min(row.size(), columns.size());
    std::size_t count = 0;
    for (std::size_t c = 0; c < cells; ++c) count += isField[c] && !row[c].empty() ? 1 : 0;
    std::vector<Field> fields;
    fields.reserve(count);
    for (std::size_t c = 0; c < cells; ++c) {
      if (!isField[c] || row[c].empty()) continue;
      const ItemColumn& column = columns[c];
      Field& field = fields.emplace_back();
      field.type =
          column.type.empty() ? std::string(toWire(guessFieldType(column.displayName, row[c]))) : column.type;
      field.name = column.displayName;
      field.value.assign(row[c]);
    }
    std::vector<std::string> tags;
    if (tagsIndex != kNone) tags = splitTags(importing::cellAt(row, tagsIndex));
    ids.add(result.items, importing::cellAt(row, nameIndex), std::move(fields), std::move(tags));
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
