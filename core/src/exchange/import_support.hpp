#pragma once
// What the CSV importers share: reading a text with the import's failure, and cells of short rows.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "csv_reader.hpp"
#include "quorvane/crypto/crypto.hpp"
#include "quorvane/crypto/util.hpp"
#include "quorvane/encoding/bytes.hpp"
#include "quorvane/encoding/error.hpp"
#include "quorvane/model/item.hpp"

namespace qv::importing {

/// The rows of a CSV text; INVALID_CSV "Failed to parse .csv file." when it is malformed.
[[nodiscard]] inline csv::CsvTable readCsv(std::string_view text) {
  try {
    return csv::parseCsv(text);
  } catch (const csv::CsvError&) {
    throw Err(ErrorCode::INVALID_CSV, "Failed to parse .csv file.");
  }
}

/// A CSV file read once and shared by the columns of its mapping.
struct CsvSheet {
  /// The file's text (the table's cells view it).
  std::string text;
  /// Its rows.
  csv::CsvTable table;
  /// The table rows that hold data: those after the header row that are not empty lines.
  std::vector<std::size_t> dataRows;
};

/// Cell `i` of a row, empty where the row is shorter.
[[nodiscard]] inline std::string_view cellAt(std::span<const std::string_view> row, std::size_t i) noexcept {
  return i < row.size() ? row[i] : std::string_view();
}

/// Fresh random version-4 UUIDs for imported items, drawn from the secure generator in batches: one
/// draw per item would cost more than reading the whole row.
class ItemIds {
 public:
  /// The next identifier (lower-case 8-4-4-4-12 form, as `uuid`).
  [[nodiscard]] std::string next() {
    if (used_ == random_.size()) {
      random_ = getCryptoProvider().randomBytes(kBatch * 16);
      if (random_.size() != kBatch * 16)
        throw Failure("The random generator returned fewer bytes than asked for.");
      used_ = 0;
    }
    const std::span<const std::uint8_t, 16> bytes(random_.data() + used_, 16);
    used_ += 16;
    return uuidFromBytes(bytes);
  }

  /// Appends a new item as `createVaultItem` makes it (every member but these at its default), with the
  /// next id.
  VaultItem& add(std::vector<VaultItem>& items, std::string_view name, std::vector<Field> fields,
                 std::vector<std::string> tags) {
    VaultItem& made = items.emplace_back();
    made.id = next();
    made.name.assign(name);
    made.fields = std::move(fields);
    made.tags = std::move(tags);
    return made;
  }

 private:
  static constexpr std::size_t kBatch = 256;
  Bytes random_;
  std::size_t used_ = 0;
};

}  // namespace qv::importing
