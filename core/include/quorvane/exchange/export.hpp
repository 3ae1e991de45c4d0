#pragma once
// Export: the items of one vault, or of every vault, written as a CSV table or as an encrypted container
// (which the import reads back), with the file names and media types the saved files get.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quorvane/async/async.hpp"
#include "quorvane/crypto/crypto_params.hpp"
#include "quorvane/encoding/timestamp.hpp"
#include "quorvane/model/item.hpp"

namespace qv {

class Vault;

/// The file formats export writes.
enum class ExportFormat { Csv, PBES2 };

/// A format with its key (the value the format chooser stores) and its label.
struct ExportFormatInfo {
  /// The format.
  ExportFormat format;
  /// Its stable key ("csv", "zembra"; the same keys as the import's).
  std::string_view value;
  /// English source text of the label shown in the chooser.
  std::string_view label;
};

/// Every export format, in the chooser's order.
[[nodiscard]] const std::array<ExportFormatInfo, 2>& exportFormats();
/// The entry of a format.
[[nodiscard]] const ExportFormatInfo& exportFormatInfo(ExportFormat format);
/// The format with a key; nothing for an unknown key.
[[nodiscard]] std::optional<ExportFormat> exportFormatFromKey(std::string_view key);

/// The CSV table of the items: the header "name", "tags" and every distinct field name in order of first
/// appearance, then one row per item (tags joined with ","; the last field of a name wins; "" where an
/// item has no field of that name).
[[nodiscard]] std::vector<std::vector<std::string>> itemsToTable(std::span<const VaultItem> items);
/// The items' table as CSV text: cells joined by ",", rows by CR LF, no line break at the end; a cell is
/// quoted (inner quotes doubled) when it holds CR, LF, '"', ',' or a byte-order mark, or starts or ends
/// with a space.
[[nodiscard]] std::string asCSV(std::span<const VaultItem> items);
/// JSON text of a new password-based container holding {"items": [raw items]}, each item with an empty
/// attachment list (the given items keep theirs). A fresh salt each time.
[[nodiscard]] std::string asPBES2Container(std::span<const VaultItem> items, std::string_view password,
                                           std::int64_t iterations = PBKDF2_ITER_DEFAULT);

/// A vault that an all-vaults export left out because it cannot be read.
struct SkippedVault {
  /// The vault's id.
  std::string id;
  /// Its label (organization and name for a shared vault).
  std::string label;
  /// Why it cannot be read: the vault's own error when it has one (a shared vault whose key this
  /// account does not have yet), else "Vault needs to be unlocked first.".
  std::string reason;
};

/// A file ready to be saved.
struct ExportFile {
  /// The suggested file name.
  std::string name;
  /// Its media type ("text/csv", "text/plain" or "application/zip").
  std::string mediaType;
  /// The content (bytes of the archive for a ZIP file).
  std::string data;
  /// The vaults an all-vaults archive leaves out, in the given order (empty for one vault's file).
  std::vector<SkippedVault> skipped;
};

/// The file name of one vault's export: the vault name with every space replaced by "_" (and path
/// separators and control characters too, so that the name stays one plain file name), "_", the UTC
/// date as YYYY-MM-DD, and ".csv" or ".pbes2".
[[nodiscard]] std::string exportFileName(std::string_view vaultName, ExportFormat format, Timestamp now);
/// The name of the all-vaults archive: "All_Vaults_", the UTC date as YYYY-MM-DD, ".zip".
[[nodiscard]] std::string exportArchiveName(Timestamp now);

/// One vault's items, in collection order, as a file. The vault must be unlocked ("Vault needs to be
/// unlocked first." otherwise). The password (and iteration count) serve the encrypted format only.
[[nodiscard]] ExportFile exportVault(const Vault& vault, ExportFormat format, std::string_view password = {},
                                     Timestamp now = Timestamp::now(),
                                     std::int64_t iterations = PBKDF2_ITER_DEFAULT);
/// Every readable vault's file, in order, in one ZIP archive; equal file names get " (2)", " (3)", ...
/// before their extension. A vault that cannot be read (locked) is left out and listed in `skipped`;
/// when every vault given is left out, the archive is empty and the caller has nothing to offer.
[[nodiscard]] ExportFile exportAllVaults(std::span<const Vault> vaults, ExportFormat format,
                                         std::string_view password = {}, Timestamp now = Timestamp::now(),
                                         std::int64_t iterations = PBKDF2_ITER_DEFAULT);
/// `exportVault` with the work on the worker pool. The items and the password are copied when it is
/// called, so neither the vault nor the password needs to outlive the task.
[[nodiscard]] Task<ExportFile> exportVaultAsync(const Vault& vault, ExportFormat format, std::string_view password = {},
                                                Timestamp now = Timestamp::now(),
                                                std::int64_t iterations = PBKDF2_ITER_DEFAULT);
/// `exportAllVaults` with the work on the worker pool (items and password copied likewise).
[[nodiscard]] Task<ExportFile> exportAllVaultsAsync(std::span<const Vault> vaults, ExportFormat format,
                                                    std::string_view password = {}, Timestamp now = Timestamp::now(),
                                                    std::int64_t iterations = PBKDF2_ITER_DEFAULT);

}  // namespace qv
