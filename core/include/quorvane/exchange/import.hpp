#pragma once
// Import: files exported by this client or by other password managers, read into new vault items.
// Every parser takes the file's contents and yields items; nothing is stored here (the caller adds the
// items to a vault). Failures are coded: INVALID_CSV, INVALID_1PUX, INVALID_BITWARDEN, ENCODING_ERROR,
// and for the two password-protected formats any failure at all: DECRYPTION_FAILED when the file does not
// open (a wrong password), and once it opened UNSUPPORTED_VERSION for an item of a newer version or
// ENCODING_ERROR for damaged content.

#include <array>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quorvane/containers/container.hpp"
#include "quorvane/encoding/bytes.hpp"
#include "quorvane/model/item.hpp"

namespace qv {

class Json;

/// The file formats import reads.
enum class ImportFormat {
  Csv,
  VendrelLegacy,
  LastPass,
  PBES2,
  OnePux,
  Bitwarden,
  Dashlane,
  KeePass,
  NordPass,
  ICloud,
  Chrome,
  Firefox,
};

/// A format with its key (the value the format chooser stores) and its label.
struct ImportFormatInfo {
  /// The format.
  ImportFormat format;
  /// Its stable key ("csv", "vendrel-legacy", "lastpass", "zembra", "1pux", ...).
  std::string_view value;
  /// English source text of the label shown in the chooser.
  std::string_view label;
};

/// Every import format, in the chooser's order.
[[nodiscard]] const std::array<ImportFormatInfo, 12>& supportedFormats();
/// The formats that are CSV files (the chooser switches only among these).
[[nodiscard]] std::span<const ImportFormat> csvSupportedFormats();
/// True for a CSV-family format.
[[nodiscard]] bool isCsvFormat(ImportFormat format);
/// The entry of a format.
[[nodiscard]] const ImportFormatInfo& formatInfo(ImportFormat format);
/// The format with a key; nothing for an unknown key.
[[nodiscard]] std::optional<ImportFormat> formatFromKey(std::string_view key);

/// A file as the user picked it.
struct ImportFile {
  /// The file's base name (used for detection and, for some formats, as a tag).
  std::string name;
  /// The file's bytes (UTF-8 text for every format but 1pux).
  std::string data;
};

/// The format of a file, by name and content; CSV when nothing else fits.
[[nodiscard]] ImportFormat guessFormat(const ImportFile& file);

/// True when the format needs a password to open (the encrypted container and the legacy backup).
[[nodiscard]] bool isPasswordProtected(ImportFormat format);
/// True when the format's items come with their own stored dates (`updated`, from which expiry counts,
/// and the history's), which the caller keeps when it adds them instead of stamping them as new changes:
/// the encrypted container and the legacy backup. Items of the other formats are new.
[[nodiscard]] bool keepsStoredDates(ImportFormat format);

namespace importing {
struct CsvSheet;
}  // namespace importing

/// The cells of one column of a CSV file, one per data row ("" where a row is short). The columns of one
/// reading share a single copy of the file's text, so a mapping is cheap to copy and to hand back.
class ColumnValues {
 public:
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::string_view;

    iterator() = default;
    iterator(const ColumnValues* values, std::size_t index) noexcept : values_(values), index_(index) {}
    std::string_view operator*() const noexcept { return (*values_)[index_]; }
    iterator& operator++() noexcept {
      ++index_;
      return *this;
    }
    iterator operator++(int) noexcept {
      iterator before = *this;
      ++index_;
      return before;
    }
    friend bool operator==(const iterator& a, const iterator& b) noexcept { return a.index_ == b.index_; }

   private:
    const ColumnValues* values_ = nullptr;
    std::size_t index_ = 0;
  };

  ColumnValues() = default;
  /// Values given one by one (a mapping made by hand).
  ColumnValues(std::vector<std::string> values);  // NOLINT(google-explicit-constructor)
  ColumnValues(std::initializer_list<std::string_view> values);
  /// Column `column` of the data rows of a read file.
  ColumnValues(std::shared_ptr<const importing::CsvSheet> sheet, std::size_t column) noexcept;

  [[nodiscard]] std::size_t size() const noexcept;
  [[nodiscard]] bool empty() const noexcept { return size() == 0; }
  /// The cell of data row `row` (which must be below size()).
  [[nodiscard]] std::string_view operator[](std::size_t row) const noexcept;
  [[nodiscard]] iterator begin() const noexcept { return {this, 0}; }
  [[nodiscard]] iterator end() const noexcept { return {this, size()}; }
  /// The values as separate strings.
  [[nodiscard]] std::vector<std::string> toStrings() const;

  friend bool operator==(const ColumnValues& a, const ColumnValues& b);

 private:
  std::shared_ptr<const importing::CsvSheet> sheet_;
  std::size_t column_ = 0;
  std::vector<std::string> own_;
};

/// What the generic CSV import does with one column.
struct ItemColumn {
  /// The header cell in lower case, or, without a header row, the guessed field type.
  std::string name;
  /// The field name given to this column's values.
  std::string displayName;
  /// A field type's wire text, or "name", "tags" or "skip"; empty lets each value's type be guessed.
  std::string type;
  /// This column's cell of every data row ("" where a row is short).
  ColumnValues values;
};

/// The items of a generic CSV file with the column mapping used.
struct CsvImportResult {
  /// The items, one per data row.
  std::vector<VaultItem> items;
  /// The mapping (a fresh one when none was given).
  std::vector<ItemColumn> columns;
};

/// Generic CSV: with an empty mapping one is guessed from the header row (or, when `columnsOnFirstRow`
/// is false, from the values). INVALID_CSV "Failed to parse .csv file." or "No rows found in .csv file.".
[[nodiscard]] CsvImportResult asCSV(std::string_view text, std::vector<ItemColumn> columns = {},
                                    bool columnsOnFirstRow = true);

/// Makes a column the name column (the previous one becomes a "text" column).
void setNameColumn(std::vector<ItemColumn>& columns, std::size_t index);
/// Makes a column the tags column, or with nothing leaves no tags column (the previous one becomes "text").
void setTagsColumn(std::vector<ItemColumn>& columns, std::optional<std::size_t> index);

/// LastPass CSV (both column layouts; secure notes become their own fields).
[[nodiscard]] std::vector<VaultItem> asLastPass(std::string_view text);
/// Dashlane CSV.
[[nodiscard]] std::vector<VaultItem> asDashlane(std::string_view text);
/// KeePass CSV.
[[nodiscard]] std::vector<VaultItem> asKeePass(std::string_view text);
/// NordPass CSV (folder rows dropped; the folder becomes a tag).
[[nodiscard]] std::vector<VaultItem> asNordPass(std::string_view text);
/// iCloud CSV (one-time password secrets taken from otpauth:// addresses).
[[nodiscard]] std::vector<VaultItem> asICloud(std::string_view text);
/// Chrome CSV.
[[nodiscard]] std::vector<VaultItem> asChrome(std::string_view text);
/// Firefox CSV (the account-system rows dropped).
[[nodiscard]] std::vector<VaultItem> asFirefox(std::string_view text);

/// Largest total of uncompressed bytes read out of a 1pux archive (larger archives are refused).
inline constexpr std::size_t ONEPUX_MAX_UNCOMPRESSED = 256u * 1024u * 1024u;

/// 1Password's 1pux archive (a ZIP file). INVALID_1PUX "Failed to parse .1pux file." on any failure.
[[nodiscard]] std::vector<VaultItem> as1Pux(BytesView data);
/// Bitwarden's unencrypted JSON export; the file name (without ".json") becomes a tag.
/// INVALID_BITWARDEN "Failed to parse Bitwarden .json file." on any failure.
[[nodiscard]] std::vector<VaultItem> asBitwarden(std::string_view text, std::string_view fileName);
/// This client's encrypted export: the items keep their ids and all their data. DECRYPTION_FAILED when it
/// does not open (a wrong password); once open, UNSUPPORTED_VERSION for an item of a newer version and
/// ENCODING_ERROR for content that does not read.
[[nodiscard]] std::vector<VaultItem> asPBES2Container(std::string_view text, std::string_view password);
/// The earlier product's encrypted backup, failing as `asPBES2Container` does.
[[nodiscard]] std::vector<VaultItem> asVendrelLegacy(std::string_view text, std::string_view password);

/// True when a JSON value is a legacy backup container (every member present with an accepted value).
[[nodiscard]] bool validateLegacyContainer(const Json& value);
/// The legacy backup container as a password-based container (AES-CCM, PBKDF2 with SHA-256).
/// ENCODING_ERROR when the value is not a valid legacy container.
[[nodiscard]] PBES2Container parseLegacyContainer(const Json& value);

/// Any format's items (generic CSV with a fresh mapping). The password is needed for the protected formats.
[[nodiscard]] std::vector<VaultItem> importFile(const ImportFile& file, ImportFormat format,
                                                std::optional<std::string_view> password = std::nullopt);

}  // namespace qv
