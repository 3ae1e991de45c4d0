// The operations of the page: import and export. The file being imported stays here between the import
// dialog's steps (format, column mapping, password, vault), so the page sends its bytes once and never
// holds the parsed items.

#include <algorithm>

#include "bridge_args.hpp"
#include "quorvane/app/app.hpp"
#include "quorvane/app/platform.hpp"
#include "quorvane/crypto/util.hpp"
#include "quorvane/encoding/encoding.hpp"
#include "quorvane/encoding/error.hpp"
#include "quorvane/encoding/translate.hpp"
#include "quorvane/exchange/export.hpp"
#include "quorvane/exchange/import.hpp"

namespace qv::desktop {

struct ImportSession {
  ImportFile file;
  ImportFormat format = ImportFormat::Csv;
  bool columnsOnFirstRow = true;
  std::vector<ItemColumn> columns;
  std::vector<VaultItem> items;
  // A protected file opened with its password (its items are read).
  bool opened = false;
  // Counts the readings started: a reading that finishes after a later one started keeps its result to
  // itself.
  std::uint64_t readings = 0;

  ~ImportSession() { std::fill(file.data.begin(), file.data.end(), '\0'); }
};

namespace {

// The largest file the page may hand over (as base64 text).
constexpr std::size_t kMaxImportText = 512u * 1024u * 1024u / 3u * 4u;
// The values of a column the mapping editor shows.
constexpr std::size_t kPreviewValues = 20;

std::shared_ptr<ImportSession> session(Bridge& b) {
  if (!b.importSession()) throw Err(ErrorCode::BAD_REQUEST, "No file is being imported.");
  return b.importSession();
}

// The first non-empty values of a column, those with a comma in double quotes, joined with ", ".
std::string preview(const ItemColumn& column) {
  std::string out;
  std::size_t shown = 0;
  for (std::string_view value : column.values) {
    if (value.empty()) continue;
    if (shown++ == kPreviewValues) break;
    if (!out.empty()) out += ", ";
    if (value.find(',') != std::string_view::npos) out += "\"" + std::string(value) + "\"";
    else out += value;
  }
  return out;
}

Json sessionView(const ImportSession& s) {
  Json out = Json::object();
  out["name"] = s.file.name;
  out["format"] = std::string(formatInfo(s.format).value);
  Json formats = Json::array();
  for (const ImportFormatInfo& info : supportedFormats()) {
    Json f = Json::object();
    f["value"] = std::string(info.value);
    f["label"] = std::string(info.label);
    f["csv"] = isCsvFormat(info.format);
    formats.asArray().push_back(std::move(f));
  }
  out["formats"] = std::move(formats);
  out["needsPassword"] = isPasswordProtected(s.format) && !s.opened;
  out["count"] = s.items.size();
  out["columnsOnFirstRow"] = s.columnsOnFirstRow;
  Json columns = Json::array();
  for (const ItemColumn& c : s.columns) {
    Json column = Json::object();
    column["name"] = c.name;
    column["displayName"] = c.displayName;
    column["type"] = c.type;
    column["preview"] = preview(c);
    columns.asArray().push_back(std::move(column));
  }
  out["columns"] = std::move(columns);
  return out;
}

// Reads the file with the session's format (and mapping, for generic CSV) off the App's thread. A failure
// leaves the session without items (the dialog then has nothing to import) and is reported.
Task<void> parse(std::shared_ptr<ImportSession> s, std::optional<SecretBytes> password = std::nullopt) {
  s->items.clear();
  const std::uint64_t reading = ++s->readings;
  if (s->format == ImportFormat::Csv) {
    // The worker reads its own copy of the mapping (a later change may replace the session's meanwhile).
    auto work = [s, columns = s->columns, header = s->columnsOnFirstRow] { return asCSV(s->file.data, columns, header); };
    CsvImportResult result = co_await offload(std::move(work));
    if (reading != s->readings) co_return;
    s->items = std::move(result.items);
    s->columns = std::move(result.columns);
    co_return;
  }
  s->columns.clear();
  if (isPasswordProtected(s->format)) {
    if (!password) co_return;
    auto work = [s, format = s->format, password = std::move(*password)] {
      return importFile(s->file, format,
                        std::string_view(reinterpret_cast<const char*>(password.data()), password.size()));
    };
    std::vector<VaultItem> items;
    try {
      items = co_await offload(std::move(work));
    } catch (...) {
      // Whatever failed (the password, a damaged file), the prompt says only this.
      throw Err(ErrorCode::DECRYPTION_FAILED, translate("Wrong Password"));
    }
    if (reading != s->readings) co_return;
    s->items = std::move(items);
    s->opened = true;
    co_return;
  }
  auto work = [s, format = s->format] { return importFile(s->file, format); };
  std::vector<VaultItem> items = co_await offload(std::move(work));
  if (reading == s->readings) s->items = std::move(items);
}

std::size_t columnArg(const ImportSession& s, double value) {
  if (value < 0 || value >= static_cast<double>(s.columns.size()))
    throw Err(ErrorCode::BAD_REQUEST, "importParse: no such column.");
  return static_cast<std::size_t>(value);
}

// Applies the dialog's change (at most one kind per call) and reads the file again.
Task<Json> reparse(Bridge& b, const Json& args) {
  std::shared_ptr<ImportSession> s = session(b);
  if (const auto key = optStr(args, "format")) {
    const std::optional<ImportFormat> format = formatFromKey(*key);
    if (!format) throw Err(ErrorCode::BAD_REQUEST, "importParse: unknown format.");
    // Only a CSV file read as one CSV format may be read as another.
    if (*format != s->format && !(isCsvFormat(s->format) && isCsvFormat(*format)))
      throw Err(ErrorCode::BAD_REQUEST, "importParse: this file can only be read as " +
                                            std::string(formatInfo(s->format).label) + ".");
    s->format = *format;
    s->columns.clear();
  }
  if (const auto header = optBool(args, "columnsOnFirstRow")) {
    s->columnsOnFirstRow = *header;
    s->columns.clear();
  }
  if (const auto name = optNumber(args, "nameColumn")) setNameColumn(s->columns, columnArg(*s, *name));
  if (const auto tags = optNumber(args, "tagsColumn"))
    setTagsColumn(s->columns, *tags < 0 ? std::nullopt : std::optional<std::size_t>(columnArg(*s, *tags)));
  if (const auto index = optNumber(args, "column")) {
    ItemColumn& column = s->columns[columnArg(*s, *index)];
    if (const auto name = optStr(args, "displayName"); name && !name->empty()) column.displayName = *name;
    if (const auto type = optStr(args, "type")) {
      const bool known = *type == "skip" || *type == "name" || *type == "tags" ||
                         fromWire<FieldType>(std::string_view(*type)).has_value();
      if (!known) throw Err(ErrorCode::BAD_REQUEST, "importParse: unknown column type.");
      column.type = *type;
    }
  }
  std::optional<SecretBytes> password;
  if (const auto given = optStr(args, "password")) password = SecretBytes(asBytes(*given));
  co_await parse(s, std::move(password));
  co_return sessionView(*s);
}

}  // namespace

std::vector<BridgeOperation> exchangeBridgeOperations() {
  using T = ArgType;
  return {
      {"importOpen", {{"name", T::String, false, {}, 1024}, {"data", T::String, false, {}, kMaxImportText}},
       [](Bridge& b, const Json& args) -> Task<Json> {
         auto s = std::make_shared<ImportSession>();
         s->file.name = str(args, "name");
         {
           SecretBytes bytes(base64ToBytes(str(args, "data")));
           s->file.data.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
         }
         s->format = guessFormat(s->file);
         b.importSession() = s;
         try {
           co_await parse(s);
         } catch (const Err& e) {
           // The dialog opens all the same (without items) and shows why.
           Json out = sessionView(*s);
           out["error"] = e.what();
           co_return out;
         }
         co_return sessionView(*s);
       }},
      {"importParse",
       {{"format", T::String, true, {}, 64}, {"columnsOnFirstRow", T::Boolean, true}, {"nameColumn", T::Integer, true},
        {"tagsColumn", T::Integer, true}, {"column", T::Integer, true}, {"displayName", T::String, true, {}, 1024},
        {"type", T::String, true, {}, 64}, {"password", T::String, true}},
       [](Bridge& b, const Json& args) -> Task<Json> { co_return co_await reparse(b, args); }},
      {"importItems", {{"vault", T::String, false, {}, 256}}, [](Bridge& b, const Json& args) -> Task<Json> {
         std::shared_ptr<ImportSession> s = session(b);
         if (s->items.empty()) throw Err(ErrorCode::BAD_REQUEST, "The file holds no items to import.");
         const std::string vaultId = str(args, "vault");
         const Vault* vault = b.app().getVault(vaultId);
         if (vault == nullptr) throw Err(ErrorCode::NOT_FOUND, "importItems: no such vault.");
         if (!b.app().isEditable(*vault)) throw Err(ErrorCode::MISSING_ACCESS, "You don't have write access to this vault.");
         const std::size_t count = s->items.size();
         const bool keepDates = keepsStoredDates(s->format);
         std::vector<VaultItem> items = std::move(s->items);
         b.importSession().reset();
         co_await b.app().addItems(std::move(items), vaultId, keepDates);
         Json out = Json::object();
         out["count"] = count;
         // The items are stored here; an upload refused afterwards leaves them only on this device.
         if (const Vault* stored = b.app().getVault(vaultId); stored != nullptr && stored->error)
           out["uploadError"] = stored->error->message();
         co_return out;
       }},
      {"importClose", {}, [](Bridge& b, const Json&) -> Task<Json> {
         b.importSession().reset();
         co_return nothing();
       }},
      {"exportData",
       {{"vault", T::String, false, {}, 256}, {"format", T::String, false, {"csv", "zembra"}}, {"password", T::String, true}},
       [](Bridge& b, const Json& args) -> Task<Json> {
         const ExportFormat format = *exportFormatFromKey(str(args, "format"));
         const std::string password = optStr(args, "password").value_or("");
         if (format == ExportFormat::PBES2 && password.empty())
           throw Err(ErrorCode::BAD_REQUEST, translate("Please choose a password!"));
         const std::string& vaultId = str(args, "vault");
         ExportFile file;
         if (vaultId.empty()) {
           file = co_await exportAllVaultsAsync(b.app().vaults(), format, password);
         } else {
           const Vault* vault = b.app().getVault(vaultId);
           if (vault == nullptr) throw Err(ErrorCode::NOT_FOUND, "exportData: no such vault.");
           file = co_await exportVaultAsync(*vault, format, password);
         }
         Bytes content(file.data.begin(), file.data.end());
         std::fill(file.data.begin(), file.data.end(), '\0');
         co_await getPlatform().saveFile(file.name, file.mediaType, std::move(content));
         Json out = Json::object();
         out["name"] = file.name;
         Json skipped = Json::array();
         for (const SkippedVault& v : file.skipped) skipped.asArray().emplace_back(v.label);
         out["skipped"] = std::move(skipped);
         co_return out;
       }},
  };
}

}  // namespace qv::desktop
