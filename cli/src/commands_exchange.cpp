// Moving data in and out: importing other managers' files and our own exports, exporting vaults, and the
// security report.

#include <algorithm>
#include <iostream>

#include "cli.hpp"
#include "files.hpp"
#include "item_lookup.hpp"
#include "output.hpp"
#include "quorvane/app/audit.hpp"
#include "quorvane/encoding/translate.hpp"
#include "quorvane/exchange/export.hpp"
#include "quorvane/exchange/import.hpp"

namespace qv::cli {
namespace {

// Import files larger than this are refused before they are read.
constexpr std::size_t kImportSizeLimit = 512u * 1024u * 1024u;

// A 1-based column number of the mapping, as a 0-based index.
std::size_t columnIndex(const std::string& text, std::size_t columns, const std::string& option) {
  // Zero stands for "not a usable number" throughout, since valid columns start at 1; every kind
  // of bad input then ends in the one range check below.
  std::size_t number = 0;
  try {
    std::size_t used = 0;
    number = std::stoul(text, &used);
    // stoul stops at the first character it can't read, so "3x" would pass as 3. Here used is 1
    // and the size is 2, which turns the number into 0.
    if (used != text.size()) number = 0;
  } catch (...) {
    // stoul throws on text without digits and on numbers too large for it; both get the same
    // message as a number out of range.
    number = 0;
  }
  // The upper bound also catches "-1", which stoul wraps to a huge value instead of refusing. With
  // no columns at all, no number passes.
  if (number < 1 || number > columns)
    throw UsageError("--" + option + " takes a column number from 1 to " + std::to_string(columns));
  return number - 1;
}

// "skip", "name" and "tags" are roles a column can have besides holding a field; any other word
// must be the wire name of a FieldType.
bool isColumnType(const std::string& type) {
  return type == "skip" || type == "name" || type == "tags" || fromWire<FieldType>(std::string_view(type)).has_value();
}

// Generic CSV: the guessed mapping, corrected by the options, then the items read with it.
CsvImportResult importGenericCsv(const std::string& text, const Args& args) {
  const bool header = !args.flag("no-header");
  // The first read gets an empty mapping and so returns the guessed columns. It has to come before
  // the options, because their column numbers are checked against the number of columns found
  // here.
  CsvImportResult result = asCSV(text, {}, header);
  // A reference into result, so the options below edit the guessed mapping in place.
  std::vector<ItemColumn>& columns = result.columns;
  bool changed = false;
  // The options are applied in a fixed order whatever their order on the command line:
  // --name-column, --tags-column, then each --column. Where two of them touch the same column, the
  // later step has the last word.
  if (const auto name = args.value("name-column")) {
    setNameColumn(columns, columnIndex(*name, columns.size(), "name-column"));
    changed = true;
  }
  if (const auto tags = args.value("tags-column")) {
    // "none" is the way to say that no column holds tags, which a column number could not express.
    if (*tags == "none") setTagsColumn(columns, std::nullopt);
    else setTagsColumn(columns, columnIndex(*tags, columns.size(), "tags-column"));
    changed = true;
  }
  for (const std::string& option : args.values("column")) {
    // N=type or N=type:Field Name
    const auto eq = option.find('=');
    if (eq == std::string::npos) throw UsageError("--column takes N=TYPE or N=TYPE:NAME");
    // The text before the first '=' is the column. "2=name:Title" gives index 1, type "name" and
    // display name "Title".
    const std::size_t index = columnIndex(option.substr(0, eq), columns.size(), "column");
    std::string type = option.substr(eq + 1);
    std::string displayName;
    // Only the first colon separates type and name, so the name may itself contain colons or '='.
    if (const auto colon = type.find(':'); colon != std::string::npos) {
      displayName = type.substr(colon + 1);
      // The name is copied out before this cut, which drops the colon and everything after it from
      // type.
      type.resize(colon);
    }
    if (!isColumnType(type))
      throw UsageError("unknown column type \"" + type + "\" (a field type, name, tags or skip)");
    // Name and tags go through the setters, which get the whole column list, while an ordinary
    // type or "skip" concerns this one entry and is written directly.
    if (type == "name") setNameColumn(columns, index);
    else if (type == "tags") setTagsColumn(columns, index);
    else columns[index].type = type;
    // An entry without a name, or with nothing after the colon, keeps the display name the column
    // already had.
    if (!displayName.empty()) columns[index].displayName = displayName;
    changed = true;
  }
  // The items of the first read were built with the guessed mapping, so a corrected one needs a
  // second read of the same text. Without column options the first result stands. The call
  // finishes before result is overwritten, so columns may be handed over from it.
  if (changed) result = asCSV(text, std::move(columns), header);
  return result;
}

Json columnsJson(const std::vector<ItemColumn>& columns) {
  Json list = Json::array();
  for (std::size_t i = 0; i < columns.size(); ++i) {
    Json entry = Json::object();
    // Counted from 1, so that a script can pass the number straight back in --column,
    // --name-column or --tags-column.
    entry["column"] = static_cast<double>(i + 1);
    entry["name"] = columns[i].name;
    entry["displayName"] = columns[i].displayName;
    entry["type"] = columns[i].type;
    list.push_back(std::move(entry));
  }
  return list;
}

// Shows the mapping in the numbering that the options accept. A column with an empty type is
// marked "guessed".
void printColumns(std::ostream& out, const std::vector<ItemColumn>& columns) {
  out << "Columns (change with --name-column, --tags-column, --column N=TYPE[:NAME], --no-header):\n";
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const ItemColumn& c = columns[i];
    out << "  " << (i + 1) << ". " << (c.name.empty() ? "(no header)" : printable(c.name)) << " -> "
        << (c.type.empty() ? "guessed" : printable(c.type));
    // The display name is the name of the resulting field, so it is left out for columns that are
    // the item's name, its tags or skipped.
    if (c.type != "name" && c.type != "tags" && c.type != "skip") out << " \"" << printable(c.displayName) << "\"";
    out << "\n";
  }
}

int importCommand(Cli& cli, const Args& args) {
  const std::string& path = args.at(0, "FILE");
  // Stays empty without --format; the format is then guessed once the file has been read.
  std::optional<ImportFormat> format;
  if (const auto key = args.value("format")) {
    format = formatFromKey(*key);
    if (!format) {
      std::string keys;
      // The list of keys is built from supportedFormats(), so the message follows that table when
      // a format is added.
      for (const ImportFormatInfo& info : supportedFormats()) keys += (keys.empty() ? "" : ", ") + std::string(info.value);
      throw UsageError("--format is one of " + keys);
    }
  }
  // The file is checked before any password is asked for.
  checkInputFile(path, kImportSizeLimit, "The file is too large to import.");
  cli.requireUnlocked();
  // The lambda lets the missing private vault throw inside the expression. It returns a pointer
  // that is dereferenced at once, so both branches yield a reference to a Vault and nothing is
  // copied.
  const Vault& vault = args.value("vault") ? findVault(cli.app(), *args.value("vault"))
                                           : *[&] {
                                               const Vault* main = cli.app().mainVault();
                                               if (main == nullptr) throw Failure("There is no private vault yet; run: quorvane-cli sync");
                                               return main;
                                             }();
  // Refused before the file is read or its password asked for, and so in a dry run too.
  if (!cli.app().isEditable(vault)) throw Failure("The vault \"" + printable(vault.label()) + "\" is read-only for you.");
  // Id and label are copied here, and the code below uses only these copies. The reference to the
  // vault need not outlive the changes that addItems makes.
  const std::string vaultId = vault.id;
  const std::string vaultName = vault.label();

  // The raw bytes live only inside this lambda; what remains is the copy in file.data. The size
  // limit is passed again because the file may have changed since the check above.
  ImportFile file = [&] {
    const SecretBytes bytes = readFile(path, kImportSizeLimit, "The file is too large to import.");
    return ImportFile{std::filesystem::path(path).filename().string(),
                      std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size())};
  }();
  // An explicit --format wins over the guess.
  if (!format) format = guessFormat(file);
  // This check has to wait until the format is settled. It refuses options that would otherwise
  // have no effect, including --no-header and a repeated --column.
  if ((args.value("name-column") || args.value("tags-column") || !args.values("column").empty() ||
       args.flag("no-header")) &&
      *format != ImportFormat::Csv)
    throw UsageError("column options apply to the generic CSV format only (add --format csv)");

  std::vector<VaultItem> items;
  // Set for generic CSV only; its presence later decides whether the JSON result gets a "columns"
  // entry.
  std::optional<std::vector<ItemColumn>> columns;
  if (*format == ImportFormat::Csv) {
    CsvImportResult result = importGenericCsv(file.data, args);
    items = std::move(result.items);
    columns = std::move(result.columns);
    // The mapping goes to the error stream, which keeps it apart from the result on standard
    // output. With JSON output it is part of the details instead.
    if (!cli.json()) printColumns(cli.term().err(), *columns);
  } else if (isPasswordProtected(*format)) {
    std::string password = cli.askSecret(translate("This file is protected by a password.") + " " +
                                         translate("Enter Password") + ": ");
    // Each way out of this block wipes the password: the handler for Err, the one for all other
    // exceptions, and the line after the block on success. A new return in here would need a wipe
    // of its own.
    try {
      items = importFile(file, *format, std::string_view(password));
    } catch (const Err& e) {
      wipe(password);
      // Only a file that did not open means a wrong password; one that opened says what else is wrong
      // (items of a newer version, damaged content).
      if (e.is(ErrorCode::DECRYPTION_FAILED)) fail(ErrorCode::DECRYPTION_FAILED, translate("Wrong Password"));
      throw;
    } catch (...) {
      wipe(password);
      throw;
    }
    wipe(password);
  } else {
    items = importFile(file, *format);
  }
  std::fill(file.data.begin(), file.data.end(), '\0');
  // Swapping with an empty temporary gives the buffer back at once; clear() would keep it
  // allocated for the rest of the command.
  std::string().swap(file.data);

  // Taken now because the items are moved away by addItems, after which their number could no
  // longer be read from the vector.
  const std::size_t count = items.size();
  const std::string formatKey(formatInfo(*format).value);
  Json details = Json::object();
  details["format"] = formatKey;
  details["vault"] = vaultId;
  details["count"] = static_cast<double>(count);
  if (columns) details["columns"] = columnsJson(*columns);
  // A dry run has done everything but store: the format, the password and the columns were all
  // tested. It returns before the check for an empty file, so it reports 0 items where a real
  // import fails.
  if (args.flag("dry-run")) {
    Json names = Json::array();
    for (const VaultItem& item : items) names.push_back(Json(item.name));
    details["items"] = std::move(names);
    if (cli.json()) {
      cli.print(details);
    } else {
      cli.out() << count << " item(s) would be imported from " << formatInfo(*format).label << " into \"" << printable(vaultName) << "\":\n";
      for (const VaultItem& item : items) cli.out() << "  " << printable(item.name) << "\n";
    }
    return 0;
  }
  if (count == 0) throw Failure("The file holds no items to import.");
  // The format decides through keepsStoredDates whether the dates in the file are to be kept.
  cli.run(cli.app().addItems(std::move(items), vaultId, keepsStoredDates(*format)));
  // The items are stored here; the upload that followed may have been refused (a vault too large for the
  // server, for example), which the user must hear about.
  if (const Vault* stored = cli.app().getVault(vaultId); stored != nullptr && stored->error) {
    throw Failure(translate("Successfully imported {0} items.", {std::to_string(count)}) +
                  " But they are only on this device: uploading \"" + stored->label() +
                  "\" failed: " + stored->error->message() + " (quorvane-cli sync tries again).");
  }
  cli.done(translate("Successfully imported {0} items.", {std::to_string(count)}), std::move(details));
  return 0;
}

// Asks twice for the password of an encrypted export.
std::string askBackupPassword(Cli& cli) {
  // The string returned is the caller's to wipe; on every other way out after the first question,
  // the copies that were typed are dealt with here.
  std::string first = cli.askSecret(translate("Please choose a password to protect this backup with!") + " ");
  if (first.empty()) throw Failure(translate("Please choose a password!"));
  std::string second = cli.askSecret(translate("Please repeat the password!") + " ");
  // The result is kept in a variable so that the second copy can be wiped before the outcome is
  // acted on.
  const bool same = first == second;
  wipe(second);
  if (!same) {
    wipe(first);
    throw Failure(translate("Password not repeated correctly!"));
  }
  return first;
}

int exportCommand(Cli& cli, const Args& args) {
  // Encryption is the default; writing plain CSV takes an explicit --format csv.
  const std::string formatKey = args.value("format").value_or("encrypted");
  ExportFormat format;
  if (formatKey == "csv") format = ExportFormat::Csv;
  else if (formatKey == "encrypted" || formatKey == "zembra") format = ExportFormat::PBES2;
  else throw UsageError("--format is csv or encrypted");
  if (args.flag("all") && args.value("vault")) throw UsageError("give either --vault or --all");
  cli.requireUnlocked();

  // Pointers to the app's own vaults, not copies. They are last followed when the export is made;
  // afterwards only their number is used.
  std::vector<const Vault*> chosen;
  if (args.flag("all")) {
    for (const Vault& vault : cli.app().vaults()) chosen.push_back(&vault);
  } else if (const auto query = args.value("vault")) {
    chosen.push_back(&findVault(cli.app(), *query));
  } else {
    const Vault* main = cli.app().mainVault();
    if (main == nullptr) throw Failure("There is no private vault yet; run: quorvane-cli sync");
    chosen.push_back(main);
  }
  std::size_t count = 0;
  for (const Vault* vault : chosen) count += vault->items.size();

  std::string password;
  // Only the encrypted format needs a password, so for CSV the string stays empty. CSV asks for
  // consent instead, and nothing is exported before that.
  if (format == ExportFormat::Csv) {
    cli.term().err() << translate(
                            "WARNING: Exporting to CSV format will save your data without encryption of any kind which "
                            "means it can be read by anyone. We strongly recommend exporting your data as a secure, "
                            "encrypted file, instead!")
                     << "\n";
    cli.confirmOrStop(args, translate("Export {0} Items", {std::to_string(count)}) + " as CSV?");
  } else {
    password = askBackupPassword(cli);
  }

  ExportFile file;
  // The exception is parked here so that the password is wiped in a single place, on success and
  // on failure alike, before the error travels on.
  std::exception_ptr failure;
  try {
    if (args.flag("all")) {
      // The export of all vaults takes a list of Vault objects, so the chosen ones are copied from
      // behind their pointers.
      std::vector<Vault> vaults;
      for (const Vault* vault : chosen) vaults.push_back(*vault);
      file = cli.run(exportAllVaultsAsync(vaults, format, password));
    } else {
      // Without --all exactly one vault was chosen above, so front() exists.
      file = cli.run(exportVaultAsync(*chosen.front(), format, password));
    }
  } catch (...) {
    failure = std::current_exception();
  }
  wipe(password);
  if (failure) std::rethrow_exception(failure);

  // Vaults that cannot be read are left out of an all-vaults export; when none could be read, there is
  // nothing to save.
  for (const SkippedVault& skipped : file.skipped)
    cli.term().err() << "Skipped vault \"" << printable(skipped.label) << "\": " << printable(skipped.reason) << "\n";
  // With two vaults chosen and one skipped, the export goes on; with both skipped it fails. The
  // test for an empty choice keeps 0 skipped of 0 chosen from counting as a failure.
  if (!chosen.empty() && file.skipped.size() == chosen.size()) throw Failure("No vault could be exported.");

  // The name proposed by the export goes through safeFileName, with "export" as the second
  // argument; a name given with --out is used as typed.
  const std::string out = args.value("out").value_or(safeFileName(file.name, "export"));
  // "-" sends the exact bytes to standard output. Neither a line break nor a message may be added,
  // as the output is the file itself.
  if (out == "-") {
    cli.out().write(file.data.data(), static_cast<std::streamsize>(file.data.size()));
    cli.out().flush();
  } else {
    writeNewFile(out, asBytes(file.data), args.flag("force"));
  }
  std::fill(file.data.begin(), file.data.end(), '\0');
  std::string().swap(file.data);
  // Leaves before cli.done, whose message or JSON could otherwise end up mixed with the exported
  // data.
  if (out == "-") return 0;
  Json details = Json::object();
  details["file"] = out;
  details["mediaType"] = file.mediaType;
  details["count"] = static_cast<double>(count);
  // The "skipped" key exists only when a vault was left out, so readers of the JSON must not
  // expect it.
  if (!file.skipped.empty()) {
    Json skipped = Json::array();
    for (const SkippedVault& vault : file.skipped) {
      Json entry = Json::object();
      entry["vault"] = vault.id;
      entry["label"] = vault.label;
      entry["reason"] = vault.reason;
      skipped.push_back(std::move(entry));
    }
    details["skipped"] = std::move(skipped);
  }
  cli.done("Exported " + std::to_string(count) + " item(s) to " + printable(out) + ".", std::move(details));
  return 0;
}

// Fixes the order of the sections in both the text and the JSON report. A kind missing from this
// list would never be shown, even when it is enabled.
constexpr AuditType kReportOrder[] = {AuditType::WeakPassword, AuditType::ReusedPassword,
                                      AuditType::CompromisedPassword, AuditType::ExpiredItem};

bool enabled(const SecurityReportSettings& settings, AuditType type) {
  switch (type) {
    case AuditType::WeakPassword: return settings.weakPasswords;
    case AuditType::ReusedPassword: return settings.reusedPasswords;
    case AuditType::CompromisedPassword: return settings.compromisedPaswords;
    case AuditType::ExpiredItem: return settings.expiredItems;
  }
  // Reached only for a value outside the cases above; such a kind counts as disabled.
  return false;
}

int auditCommand(Cli& cli, const Args& args) {
  cli.requireUnlocked();
  App& app = cli.app();
  // With --no-run this stays as constructed, and the report is made from the results already
  // stored with the items.
  AuditOutcome outcome;
  if (!args.flag("no-run")) {
    AuditOptions options;
    options.updateOnlyIfOutdated = args.flag("quick");
    cli.term().err() << "Auditing...\n";
    outcome = cli.run(app.auditVaults(std::nullopt, options));
  }
  // The scope: every vault, the private vault, or one organization's vaults.
  const std::string scope = args.value("scope").value_or("all");
  // Set only when the scope names an organization. "all" and "mine" are reserved words here and
  // are never looked up as one.
  std::optional<std::string> orgId;
  if (scope != "all" && scope != "mine") orgId = findOrg(app, scope).id;
  std::vector<ItemInVault> audited;
  for (ItemInVault& entry : app.auditedItems()) {
    const Vault* vault = app.getVault(entry.vaultId);
    // Results whose vault the app no longer finds are left out.
    if (vault == nullptr) continue;
    if (scope == "mine" && !app.isMainVault(*vault)) continue;
    // A vault that belongs to no organization fails this test too, so private vaults drop out when
    // an organization is asked for.
    if (orgId && !(vault->org && vault->org->id == *orgId)) continue;
    audited.push_back(std::move(entry));
  }

  const SecurityReportSettings settings = app.state().account->settings.securityReport;
  const bool anyEnabled = std::any_of(std::begin(kReportOrder), std::end(kReportOrder),
                                      [&](AuditType t) { return enabled(settings, t); });
  // One section per enabled kind, in the report's order.
  std::vector<std::pair<AuditType, std::vector<const ItemInVault*>>> sections;
  for (const AuditType type : kReportOrder) {
    // A disabled kind gets no section at all, while an enabled kind without findings gets an empty
    // one. That is how the output tells "not checked for" from "nothing found".
    if (!enabled(settings, type)) continue;
    std::vector<const ItemInVault*> found;
    // An item with results of several kinds is listed in each matching section, but once per
    // section, however many results of that kind it has.
    for (const ItemInVault& entry : audited)
      if (std::any_of(entry.item.auditResults.begin(), entry.item.auditResults.end(),
                      [&](const AuditResult& r) { return r.type == type; }))
        found.push_back(&entry);
    sections.emplace_back(type, std::move(found));
  }
  if (cli.json()) {
    Json list = Json::array();
    for (const auto& [type, found] : sections) {
      Json section = Json::object();
      // The type is the wire name, meant for scripts to match on; the title is the text shown to
      // people.
      section["type"] = std::string(toWire(type));
      section["title"] = titleTextForAudit(type);
      section["count"] = static_cast<double>(found.size());
      Json items = Json::array();
      for (const ItemInVault* entry : found) items.push_back(itemSummaryJson(app, entry->item, entry->vaultId));
      section["items"] = std::move(items);
      list.push_back(std::move(section));
    }
    Json result = Json::object();
    result["disabled"] = !anyEnabled;
    result["sections"] = std::move(list);
    // Present only when the leak check of this run was skipped, with the reason as its text.
    if (outcome.leakCheckSkipped) result["leakCheckSkipped"] = outcome.leakCheckSkipped->message();
    cli.print(result);
    return 0;
  }
  std::ostream& out = cli.out();
  out << translate("Security Report") << "\n";
  if (!anyEnabled) {
    out << translate("All Security Reports have been disabled.") << "\n";
    return 0;
  }
  for (const auto& [type, found] : sections) {
    std::string title = titleTextForAudit(type);
    // The parameter is unsigned char because toupper is undefined for negative values, which a
    // plain char can have for bytes outside ASCII.
    std::transform(title.begin(), title.end(), title.begin(), [](unsigned char c) { return std::toupper(c); });
    out << "\n" << title << " (" << found.size() << ")\n";
    // Said only under the compromised passwords, the one section that depends on the leak check.
    // Otherwise a short list could be taken for a fresh result.
    if (type == AuditType::CompromisedPassword && outcome.leakCheckSkipped)
      out << "  Not checked this time: " << outcome.leakCheckSkipped->message()
          << " (earlier findings are shown; the other checks ran)\n";
    if (found.empty()) out << "  " << translate("Nothing Found") << "\n";
    for (const ItemInVault* entry : found) {
      const Vault* vault = app.getVault(entry->vaultId);
      // Eight characters of the id keep the lines short; the full id is in the output of list.
      out << "  " << entry->item.id.substr(0, 8) << "  " << printable(entry->item.name) << "  [" << printable(vault ? vault->label() : "")
          << "]\n";
    }
  }
  return 0;
}

}  // namespace

// Each entry holds the command word, its usage line, its help text, the options without a value,
// the options with a value, and the handler. An option that a handler reads with args.flag belongs
// in the first list, one read with args.value or args.values in the second.
std::vector<Command> exchangeCommands() {
  return {
      {"import",
       "import FILE [--format F] [--vault V] [--dry-run] [--no-header] [--name-column N] [--tags-column N|none] "
       "[--column N=TYPE[:NAME]]...",
       "import items from a file of this or another password manager (the format is detected)",
       {"dry-run", "no-header"},
       {"format", "vault", "name-column", "tags-column", "column"},
       importCommand},
      {"export", "export [--vault V|--all] [--format encrypted|csv] [--out FILE|-] [--force] [--yes]",
       "export a vault (the private one by default) or all vaults as an encrypted file or as CSV",
       {"all", "force", "yes"},
       {"vault", "format", "out"},
       exportCommand},
      {"audit", "audit [--quick] [--no-run] [--scope all|mine|ORG]",
       "check passwords for weakness, reuse and leaks and items for expiry, then show the report",
       {"quick", "no-run"},
       {"scope"},
       auditCommand},
  };
}

}  // namespace qv::cli
