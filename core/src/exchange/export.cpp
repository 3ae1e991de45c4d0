/*
 * Turns vault items into files to hand out: a CSV table or an encrypted JSON container for one
 * vault, or a ZIP archive holding one such file per readable vault. Single-vault and all-vaults
 * exports meet in produceFile, which names the file and picks the serializer. The synchronous
 * calls read the vaults in place, while the asynchronous ones copy names, items and password
 * first, so the offloaded work no longer depends on the caller's objects. Exporting a single
 * locked vault throws, whereas an all-vaults export lists locked vaults in `skipped` and carries
 * on.
 */
#include "quorvane/exchange/export.hpp"

#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "quorvane/containers/container.hpp"
#include "quorvane/encoding/bytes.hpp"
#include "quorvane/encoding/error.hpp"
#include "quorvane/encoding/json.hpp"
#include "quorvane/encoding/json_writer.hpp"
#include "quorvane/exchange/zip_archive.hpp"
#include "quorvane/model/vault.hpp"

namespace qv {
namespace {

// The order matters: exportFormatInfo takes index 0 for Csv and index 1 for anything else. A third
// format also needs changes in the two-way choices of mediaType, extension and produceFile.
constexpr std::array<ExportFormatInfo, 2> kFormats = {{
    {ExportFormat::Csv, "csv", "CSV"},
    {ExportFormat::PBES2, "zembra", "Encrypted Container"},
}};

// Only used to decide on quoting; csvOf puts no byte-order mark in front of its output.
constexpr std::string_view kBom = "\xEF\xBB\xBF";

// The parts below work on any range of items: a caller's list, or a vault's collection read in place.

template <class Range>
std::vector<std::vector<std::string>> tableOf(const Range& items) {
  // The first pass collects the columns: the two fixed ones, then each distinct field name in
  // order of first appearance. Items with the fields (user, pass) and (pass, url) give name, tags,
  // user, pass, url. The map does not know the fixed columns, so a field called "name" gets a
  // column of its own.
  std::vector<std::string> header = {"name", "tags"};
  // The keys view the field names inside `items`, so the items must stay in place while the map is
  // in use.
  std::unordered_map<std::string_view, std::size_t> columns;
  for (const VaultItem& item : items) {
    for (const Field& field : item.fields) {
      // The size before the push is the index the new name is about to take. A known name inserts
      // nothing and keeps its first column.
      if (columns.try_emplace(field.name, header.size()).second) header.push_back(field.name);
    }
  }
  std::vector<std::vector<std::string>> rows;
  rows.reserve(1 + items.size());
  // Copied, not moved, because header.size() still sets the width of the rows below.
  rows.push_back(header);
  for (const VaultItem& item : items) {
    // Rows start at full width with empty cells, so an item lacking a field leaves that column
    // blank. In the example above, the second item has "" under user.
    std::vector<std::string> row(header.size());
    row[0] = item.name;
    for (std::size_t i = 0; i < item.tags.size(); ++i) {
      if (i > 0) row[1] += ',';
      row[1] += item.tags[i];
    }
    // A later field of the same name overwrites an earlier one.
    for (const Field& field : item.fields) row[columns.at(field.name)] = field.value;
    rows.push_back(std::move(row));
  }
  return rows;
}

bool needsQuotes(std::string_view cell) {
  // Spaces at either end force quotes too, so a reader that trims bare cells still gets them. The
  // empty check guards front() and back(), which are undefined on an empty view.
  return cell.find_first_of("\r\n\",") != std::string_view::npos || cell.find(kBom) != std::string_view::npos ||
         (!cell.empty() && (cell.front() == ' ' || cell.back() == ' '));
}

void appendCell(std::string& out, std::string_view cell) {
  if (!needsQuotes(cell)) {
    out += cell;
    return;
  }
  out += '"';
  for (char c : cell) {
    // A quote inside the cell is doubled: a"b is written as "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

template <class Range>
std::string csvOf(const Range& items) {
  // Without items there is still the header row, so the text is "name,tags". The table is not
  // const because its cells are wiped below.
  std::vector<std::vector<std::string>> rows = tableOf(items);
  std::string out;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    // Written before each row except the first, so the text does not end in a line break.
    if (r > 0) out += "\r\n";
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      if (c > 0) out += ',';
      appendCell(out, rows[r][c]);
      // Must follow appendCell, which would otherwise copy the wiped bytes into the output.
      secureWipe(rows[r][c].data(), rows[r][c].size());
    }
  }
  return out;
}

template <class Range>
std::string containerOf(const Range& items, BytesView password, std::int64_t iterations) {
  PBES2Container container = PBES2Container::withIterations(iterations);
  container.unlock(password);
  // The plaintext holds every password: written into a buffer that wipes itself.
  JsonWriter plaintext(1024, true);
  // The outer object is written by hand so that only one item at a time exists as a JSON tree. An
  // empty range gives {"items":[]}.
  plaintext.raw("{\"items\":[");
  bool first = true;
  for (const VaultItem& item : items) {
    if (!first) plaintext.raw(',');
    first = false;
    Json raw = item.toRaw();
    // Attachments stay with the vault: their keys open files on the server, not in the export.
    raw["attachments"] = Json::array();
    plaintext.value(raw);
    raw.wipe();
  }
  plaintext.raw("]}");
  container.setData(plaintext.bytes());
  return container.toJSON();
}

const char* mediaType(ExportFormat format) { return format == ExportFormat::Csv ? "text/csv" : "text/plain"; }

std::string_view extension(ExportFormat format) { return format == ExportFormat::Csv ? ".csv" : ".pbes2"; }

std::string dateText(Timestamp now) { return now.toISOString().substr(0, 10); }

// The password and the iteration count matter only for the container; a CSV file ignores both and
// holds the items in the clear.
template <class Range>
ExportFile produceFile(std::string_view vaultName, const Range& items, ExportFormat format, BytesView password,
                       Timestamp now, std::int64_t iterations) {
  ExportFile file;
  file.name = exportFileName(vaultName, format, now);
  file.mediaType = mediaType(format);
  file.data = format == ExportFormat::Csv ? csvOf(items) : containerOf(items, password, iterations);
  return file;
}

constexpr const char* kLockedVault = "Vault needs to be unlocked first.";

void requireUnlocked(const Vault& vault) {
  if (vault.locked()) throw Failure(kLockedVault);
}

// A vault that cannot be read, with the reason it has (the failure that left it locked) or the plain one.
SkippedVault skippedVault(const Vault& vault) {
  // A stored failure with an empty message counts as having no reason.
  std::string reason = vault.error && !vault.error->message().empty() ? vault.error->message() : kLockedVault;
  return {vault.id, vault.label(), std::move(reason)};
}

// The vaults an all-vaults export can read, in order; the others go to `skipped`.
std::vector<const Vault*> readableVaults(std::span<const Vault> vaults, std::vector<SkippedVault>& skipped) {
  // The pointers lead into the caller's span, so the vaults must outlive the result.
  std::vector<const Vault*> readable;
  readable.reserve(vaults.size());
  for (const Vault& vault : vaults) {
    if (vault.locked())
      skipped.push_back(skippedVault(vault));
    else
      readable.push_back(&vault);
  }
  return readable;
}

// A name not yet used in the archive: equal names get " (2)", " (3)", ... before the extension.
std::string uniqueName(const std::string& name, std::string_view ext, std::set<std::string>& used) {
  // The insertion doubles as the test. Different vault names can still collide here, since "a b"
  // and "a/b" both become "a_b" in exportFileName.
  if (used.insert(name).second) return name;
  // Relies on `name` ending in `ext`; a shorter name would make the subtraction wrap around.
  const std::string stem = name.substr(0, name.size() - ext.size());
  for (int n = 2;; ++n) {
    // A second "Work_2024-05-01.csv" becomes "Work_2024-05-01 (2).csv". Candidates are recorded as
    // well, so a later file cannot take the same name.
    std::string candidate = stem + " (" + std::to_string(n) + ")" + std::string(ext);
    if (used.insert(candidate).second) return candidate;
  }
}

// One vault's name and items, copied for work off the loop.
struct VaultCopy {
  std::string name;
  std::vector<VaultItem> items;
};

VaultCopy copyVault(const Vault& vault) {
  requireUnlocked(vault);
  return {vault.name, std::vector<VaultItem>(vault.items.begin(), vault.items.end())};
}

// The two accessors let one routine serve both vault pointers and VaultCopy values. Each vault
// goes through produceFile separately, so in container format every entry is its own container
// under the same password.
template <class Vaults, class NameOf, class ItemsOf>
ExportFile archiveOf(const Vaults& vaults, NameOf nameOf, ItemsOf itemsOf, ExportFormat format, BytesView password,
                     Timestamp now, std::int64_t iterations) {
  std::vector<ZipEntry> entries;
  std::set<std::string> used;
  for (const auto& vault : vaults) {
    ExportFile file = produceFile(nameOf(vault), itemsOf(vault), format, password, now, iterations);
    entries.push_back({uniqueName(file.name, extension(format), used), std::move(file.data)});
  }
  Bytes zip = writeZip(entries, now);
  // The entries may be CSV in the clear, so they are wiped, but only after writeZip has read them.
  for (ZipEntry& entry : entries) secureWipe(entry.data.data(), entry.data.size());
  return {exportArchiveName(now), "application/zip", std::string(zip.begin(), zip.end()), {}};
}

// A coroutine taking its parameters by value: they live in its frame, so nothing refers to the
// caller's data after a suspension.
Task<ExportFile> exportVaultTask(VaultCopy vault, ExportFormat format, SecretBytes password, Timestamp now,
                                 std::int64_t iterations) {
  // The closure owns everything it uses, which lets it run apart from this frame.
  auto work = [vault = std::move(vault), format, password = std::move(password), now, iterations] {
    return produceFile(vault.name, vault.items, format, password, now, iterations);
  };
  ExportFile file = co_await offload(std::move(work));
  co_return file;
}

Task<ExportFile> exportAllVaultsTask(std::vector<VaultCopy> vaults, std::vector<SkippedVault> skipped,
                                     ExportFormat format, SecretBytes password, Timestamp now,
                                     std::int64_t iterations) {
  auto work = [vaults = std::move(vaults), format, password = std::move(password), now, iterations] {
    return archiveOf(
        vaults, [](const VaultCopy& v) -> std::string_view { return v.name; },
        [](const VaultCopy& v) -> const std::vector<VaultItem>& { return v.items; }, format, password, now,
        iterations);
  };
  ExportFile file = co_await offload(std::move(work));
  // archiveOf leaves the list empty, so the skipped vaults are added once the work is done.
  file.skipped = std::move(skipped);
  co_return file;
}

}  // namespace

const std::array<ExportFormatInfo, 2>& exportFormats() { return kFormats; }

const ExportFormatInfo& exportFormatInfo(ExportFormat format) {
  return kFormats[format == ExportFormat::Csv ? 0 : 1];
}

std::optional<ExportFormat> exportFormatFromKey(std::string_view key) {
  for (const auto& info : kFormats)
    if (info.value == key) return info.format;
  return std::nullopt;
}

std::vector<std::vector<std::string>> itemsToTable(std::span<const VaultItem> items) { return tableOf(items); }

std::string asCSV(std::span<const VaultItem> items) { return csvOf(items); }

std::string asPBES2Container(std::span<const VaultItem> items, std::string_view password, std::int64_t iterations) {
  return containerOf(items, asBytes(password), iterations);
}

std::string exportFileName(std::string_view vaultName, ExportFormat format, Timestamp now) {
  std::string name(vaultName);
  for (char& c : name) {
    // Bytes of UTF-8 characters are negative where char is signed and would pass for control
    // characters; as unsigned values they are kept. "My Vault/1" becomes "My_Vault_1" before the
    // date and extension are added.
    const auto u = static_cast<unsigned char>(c);
    if (c == ' ' || c == '/' || c == '\\' || u < 0x20 || u == 0x7f) c = '_';
  }
  return name + "_" + dateText(now) + std::string(extension(format));
}

std::string exportArchiveName(Timestamp now) { return "All_Vaults_" + dateText(now) + ".zip"; }

ExportFile exportVault(const Vault& vault, ExportFormat format, std::string_view password, Timestamp now,
                       std::int64_t iterations) {
  requireUnlocked(vault);
  return produceFile(vault.name, vault.items, format, asBytes(password), now, iterations);
}

ExportFile exportAllVaults(std::span<const Vault> vaults, ExportFormat format, std::string_view password,
                           Timestamp now, std::int64_t iterations) {
  std::vector<SkippedVault> skipped;
  // With every vault locked this is empty, and the result is an archive without entries plus a
  // full `skipped` list.
  const std::vector<const Vault*> readable = readableVaults(vaults, skipped);
  ExportFile file = archiveOf(
      readable, [](const Vault* v) -> std::string_view { return v->name; },
      [](const Vault* v) -> const VaultItemCollection& { return v->items; }, format, asBytes(password), now,
      iterations);
  file.skipped = std::move(skipped);
  return file;
}

// Not a coroutine itself: the lock check and the copying happen during the call, so a locked vault
// throws here and not from the task.
Task<ExportFile> exportVaultAsync(const Vault& vault, ExportFormat format, std::string_view password, Timestamp now,
                                  std::int64_t iterations) {
  return exportVaultTask(copyVault(vault), format, SecretBytes(asBytes(password)), now, iterations);
}

Task<ExportFile> exportAllVaultsAsync(std::span<const Vault> vaults, ExportFormat format, std::string_view password,
                                      Timestamp now, std::int64_t iterations) {
  std::vector<SkippedVault> skipped;
  std::vector<VaultCopy> copies;
  // `skipped` is filled before the first copy is made, and copyVault's own lock check passes for
  // the vaults returned here.
  for (const Vault* vault : readableVaults(vaults, skipped)) copies.push_back(copyVault(*vault));
  return exportAllVaultsTask(std::move(copies), std::move(skipped), format, SecretBytes(asBytes(password)),
                             now, iterations);
}

}  // namespace qv
