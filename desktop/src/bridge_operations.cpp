// The operations the page may call, with their arguments. The page's argument table
// (web/src/bridge/operations.ts) is generated from this one.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unordered_map>

#include "bridge.hpp"
#include "bridge_args.hpp"
#include "quorvane/app/password_strength.hpp"
#include "quorvane/app/platform.hpp"
#include "quorvane/encoding/encoding.hpp"
#include "quorvane/encoding/error.hpp"
#include "quorvane/encoding/text.hpp"
#include "quorvane/crypto/crypto.hpp"
#include "quorvane/crypto/util.hpp"
#include "quorvane/model/item.hpp"
#include "quorvane/model/org.hpp"
#include "quorvane/app/audit.hpp"
#include "quorvane/tools/diceware.hpp"
#include "quorvane/tools/otp.hpp"
#include "quorvane/tools/randomart.hpp"
#include "dropped_files.hpp"
#include "quorvane/model/attachment.hpp"
#include "qr_scan.hpp"
#include "snapshot.hpp"

namespace qv::desktop {
namespace {


// Turns named calls from the page into work on the App and the platform, and answers them as JSON.
// bridgeOperations joins the tables of all areas once; a handler reads its arguments, refuses
// values out of range, awaits the work and builds its answer with the helpers before the table.
// Lists get short rows from itemRow with secrets masked, while a single item gets its full values
// from itemDetail. Edits reach an item as a function passed to App::updateItem, and those that
// replace its fields are followed by auditItem, because they clear the earlier findings.
std::string_view accountStatusText(AccountStatus status) {
  switch (status) {
    case AccountStatus::Unregistered: return "unregistered";
    case AccountStatus::Active: return "active";
    case AccountStatus::Blocked: return "blocked";
    case AccountStatus::Deleted: return "deleted";
  }
  // The switch has no default, so a compiler can warn when the enum gains a value without a case.
  // Such a value would give an empty text.
  return "";
}

// The items a section of the security report shows.
constexpr std::size_t kReportRows = 5;

// The characters of a value a list cell shows at most.
constexpr std::size_t kCellLength = 80;

// An item's attachments as the views list them.
Json attachmentRows(const VaultItem& item) {
  Json attachments = Json::array();
  // Only the description of each attachment goes out; its contents are fetched separately through
  // downloadAttachment.
  for (const AttachmentInfo& info : item.attachments) {
    Json a = Json::object();
    a["id"] = info.id;
    a["name"] = info.name;
    a["size"] = info.size;
    a["type"] = info.type;
    attachments.asArray().push_back(std::move(a));
  }
  return attachments;
}

// Builds the row that queryItems and securityReport send for one item. ref.item and ref.vault are
// dereferenced without a check, so both must point at live objects. Nothing is awaited here, so
// the row is complete before other work of the App can touch the item.
Json itemRow(const App& app, const ItemRef& ref) {
  const VaultItem& item = *ref.item;
  Json row = Json::object();
  row["id"] = item.id;
  row["name"] = item.name;
  row["vaultId"] = ref.vault->id;
  row["vaultName"] = ref.vault->label();
  Json tags = Json::array();
  for (const std::string& tag : item.tags) tags.asArray().emplace_back(tag);
  row["tags"] = std::move(tags);
  const auto& account = app.state().account;
  // Favorites are kept in the account and not in the item, so without a loaded account no item is
  // a favorite.
  row["favorite"] = account && account->favorites.contains(item.id);
  row["attachments"] = item.attachments.size();
  Json fields = Json::array();
  for (const Field& field : item.fields) {
    Json f = Json::object();
    f["name"] = field.name;
    f["type"] = field.type;
    // What the list's cell shows: the value formatted with the type's secrets masked, cut short. A
    // one-time password's cell shows the current code, which the page asks for by item and field (so
    // such a field has a display only while it is empty).
    if (field.knownType() != FieldType::Totp || field.value.empty())
      f["display"] = qv::truncate(field.format(true), kCellLength);
    fields.asArray().push_back(std::move(f));
  }
  row["fields"] = std::move(fields);
  row["files"] = attachmentRows(item);
  row["updated"] = item.updated.toISOString();
  // What the row's icon needs: the template's icon and the first address (for the site icon).
  row["icon"] = item.icon ? Json(*item.icon) : Json();
  // Stays null when the item has no address field. The loop stops at the first field of that type
  // even if its value is empty; a later address is then not looked at.
  Json url;
  for (const Field& field : item.fields) {
    if (field.knownType() != FieldType::Url) continue;
    url = Json(field.value);
    break;
  }
  row["url"] = std::move(url);
  return row;
}

// Only addresses a browser or mail program should open leave the window: no files, no other programs.
void requireWebAddress(std::string_view url) {
  const auto startsWith = [&](std::string_view prefix) {
    // An address shorter than the prefix is turned down first, since the loop below reads url[i]
    // for the whole length of the prefix.
    if (url.size() < prefix.size()) return false;
    // The cast to unsigned char matters: std::tolower is undefined for a negative value, which a
    // byte above 127 can be as a plain char.
    for (std::size_t i = 0; i < prefix.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
    return true;
  };
  if (!startsWith("https://") && !startsWith("http://") && !startsWith("mailto:"))
    throw Err(ErrorCode::BAD_REQUEST, "Only web and mail addresses can be opened.");
}

// Bounds the base64 text and not the file: four characters carry three bytes, so 400 MiB of text
// hold about 300 MiB.
constexpr std::size_t kMaxFileText = 400 * 1024 * 1024;

Json textArray(const std::vector<std::string>& texts) {
  Json out = Json::array();
  for (const std::string& text : texts) out.asArray().emplace_back(text);
  return out;
}

// Dereferences the argument without a check, so `name` must be one that the operation's table
// requires as a list of texts. An empty list gives an empty result.
std::vector<std::string> textList(const Json& args, std::string_view name) {
  std::vector<std::string> out;
  for (const Json& e : args.find(name)->asArray()) out.push_back(e.asString());
  return out;
}

// Fields as the page sends them; a type the editor does not offer is refused rather than stored.
std::vector<Field> fieldList(const Json& args, std::string_view name) {
  std::vector<Field> out;
  for (const Json& e : args.find(name)->asArray()) {
    Field field;
    field.type = e.find("type")->asString();
    // Thrown while the list is still being read. updateItem reads its fields before it changes the
    // item, so one unknown type leaves the stored item as it was.
    if (!field.knownType()) throw Err(ErrorCode::BAD_REQUEST, "Unknown field type \"" + field.type + "\".");
    field.name = e.find("name")->asString();
    field.value = e.find("value")->asString();
    out.push_back(std::move(field));
  }
  return out;
}

// A field with its value and what the view shows of it.
Json fieldDetail(const Field& field) {
  Json f = Json::object();
  f["name"] = field.name;
  f["type"] = field.type;
  f["value"] = field.value;
  // Masked by default for the type's secrets, formatted by its definition.
  f["mask"] = field.def().mask;
  // With the plain and the masked text both in the answer, the page can switch between them
  // without another call.
  f["display"] = field.format(false);
  f["masked"] = field.format(true);
  return f;
}

// Who made a version: the member of the vault's organization with that account id (name and e-mail);
// null for the user's own versions and for anyone the view cannot name.
Json authorOf(const App& app, const Vault* vault, const std::string& accountId) {
  const auto& account = app.state().account;
  // These cases have to be settled before the next line reads vault->org->id. An empty id, an
  // unknown vault, a vault outside an organization and the user's own id all give null.
  if (accountId.empty() || vault == nullptr || !vault->org || (account && account->id == accountId)) return Json();
  const Org* org = app.getOrg(vault->org->id);
  if (org == nullptr) return Json();
  for (const OrgMember& member : org->members) {
    if (member.accountId != accountId) continue;
    Json out = Json::object();
    out["name"] = member.name;
    out["email"] = member.email;
    return out;
  }
  return Json();
}

// Builds the full view of one item for getItem, with values unmasked and the history included. The
// vault is looked up by id and may be missing; the item is then reported as not writable and its
// versions have no author.
Json itemDetail(const App& app, const ItemInVault& found) {
  const VaultItem& item = found.item;
  const Vault* vault = app.getVault(found.vaultId);
  Json out = Json::object();
  out["id"] = item.id;
  out["name"] = item.name;
  out["icon"] = item.icon ? Json(*item.icon) : Json();
  out["vaultId"] = found.vaultId;
  out["tags"] = textArray(item.tags);
  Json fields = Json::array();
  for (const Field& field : item.fields) fields.asArray().push_back(fieldDetail(field));
  out["fields"] = std::move(fields);
  out["updated"] = item.updated.toISOString();
  const auto& account = app.state().account;
  out["favorite"] = account && account->favorites.contains(item.id);
  out["writable"] = vault != nullptr && app.isEditable(*vault);
  // A stored expiration of zero or less counts as none and goes out as null. This agrees with
  // updateItem, which stores nothing for 0.
  out["expiresAfter"] = item.expiresAfter && *item.expiresAfter > 0 ? Json(static_cast<double>(*item.expiresAfter)) : Json();
  const std::optional<Timestamp> expiresAt = item.expiresAt();
  out["expiresAt"] = expiresAt ? Json(expiresAt->toISOString()) : Json();
  Json audit = Json::array();
  for (const AuditResult& result : item.auditResults) {
    Json r = Json::object();
    r["type"] = std::string(toWire(result.type));
    // A finding names its field by position. That matches the fields list above, which holds all
    // fields of the item in their own order; leaving one out there would shift the findings to the
    // wrong fields.
    r["fieldIndex"] = static_cast<double>(result.fieldIndex);
    audit.asArray().push_back(std::move(r));
  }
  out["audit"] = std::move(audit);
  out["attachments"] = attachmentRows(item);
  Json history = Json::array();
  // The order is kept as stored, because the position of a version in this list is the `index`
  // that restoreHistory takes. Sorting or filtering here would make the page restore a different
  // version.
  for (const ItemHistoryEntry& entry : item.history) {
    Json h = Json::object();
    h["name"] = entry.name;
    h["tags"] = textArray(entry.tags);
    Json entryFields = Json::array();
    for (const Field& field : entry.fields) entryFields.asArray().push_back(fieldDetail(field));
    h["fields"] = std::move(entryFields);
    h["updated"] = entry.updated.toISOString();
    h["author"] = authorOf(app, vault, entry.updatedBy);
    history.asArray().push_back(std::move(h));
  }
  out["history"] = std::move(history);
  return out;
}


// Reports a transfer's progress to the page as pushes {type: "transfer", transfer, loaded, total} while
// it runs; the listener goes when the watcher does.
class TransferWatch {
 public:
  // Listens for as long as the object lives. The bridge is captured by reference and must outlive
  // the watch. The callers keep the watch as a local of their coroutine, so it stays registered
  // across the wait in finished().
  TransferWatch(Bridge& bridge, std::shared_ptr<RequestProgress> progress, std::string transfer)
      : progress_(std::move(progress)) {
    // The listener captures a plain pointer, since a shared_ptr inside the object's own listener
    // would keep the object alive. The pointer is valid while the listener is registered:
    // progress_ shares ownership, and the destructor removes the listener before that member is
    // released.
    RequestProgress* p = progress_.get();
    listener_ = progress_->addEventListener("progress", [&bridge, p, transfer = std::move(transfer)](const Event&) {
      const ProgressCounts counts = p->progress();
      Json message = Json::object();
      message["type"] = "transfer";
      message["transfer"] = transfer;
      message["loaded"] = static_cast<double>(counts.loaded);
      message["total"] = static_cast<double>(counts.total);
      bridge.push(message);
    });
  }
  // Runs as well when finished() throws and the caller's coroutine unwinds, so a failed transfer
  // leaves no listener behind.
  ~TransferWatch() { progress_->removeEventListener("progress", listener_); }
  // Not copyable, because two watches would share one listener and the first to go would remove it
  // for both.
  TransferWatch(const TransferWatch&) = delete;
  TransferWatch& operator=(const TransferWatch&) = delete;

  /// Waits for the end of the transfer; fails with its error.
  Task<void> finished() {
    // The end of a transfer does not mean success. The error is kept in the progress object, so it
    // is looked at after the wait and thrown from here; without that a failed upload would still
    // answer with an id.
    co_await progress_->completed();
    if (const auto& error = progress_->error()) throw *error;
  }

 private:
  std::shared_ptr<RequestProgress> progress_;
  // Kept because removeEventListener needs the very listener that was added.
  std::shared_ptr<EventListener> listener_;
};

// Encrypts and uploads one file for an item, reporting progress under `transfer`; the new attachment's id.
Task<std::string> uploadFile(Bridge& b, std::string itemId, SecretBytes data, std::string name, std::string type,
                             std::string transfer) {
  // The decoded size is checked here because the limit on the base64 text is rounded up to whole
  // groups of four. With a limit of 10 bytes the text could have (10 + 2) / 3 * 4 = 16 characters,
  // which can carry 12 bytes.
  if (data.size() > ATTACHMENT_SIZE_LIMIT) throw Err(ErrorCode::BAD_REQUEST, attachmentTooLargeMessage());
  const std::shared_ptr<Attachment> attachment =
      co_await b.app().createAttachment(std::move(itemId), std::move(data), std::move(name), std::move(type));
  // The progress object belongs to the attachment, so the watch can start only after
  // createAttachment has returned it. Progress reported before that is not pushed.
  TransferWatch watch(b, attachment->uploadProgress, std::move(transfer));
  co_await watch.finished();
  co_return attachment->id;
}

// Returns a reference into the item, which must outlive it; the two callers copy the entry before
// they await anything. A missing id throws, so there is no null to handle.
const AttachmentInfo& findAttachment(const VaultItem& item, std::string_view id) {
  for (const AttachmentInfo& info : item.attachments)
    if (info.id == id) return info;
  throw Err(ErrorCode::NOT_FOUND, "No such attachment.");
}

// The longest base64 text of a file within the attachment limit.
constexpr std::size_t kMaxAttachmentText = (ATTACHMENT_SIZE_LIMIT + 2) / 3 * 4;

// A media type for a dropped file, from its extension.
std::string mediaTypeOf(const std::filesystem::path& path) {
  static const std::vector<std::pair<std::string_view, std::string_view>> types = {
      {".png", "image/png"},   {".jpg", "image/jpeg"},       {".jpeg", "image/jpeg"},     {".gif", "image/gif"},
      {".webp", "image/webp"}, {".svg", "image/svg+xml"},    {".pdf", "application/pdf"}, {".txt", "text/plain"},
      {".csv", "text/csv"},    {".json", "application/json"}, {".zip", "application/zip"}, {".md", "text/markdown"},
      {".pem", "application/x-pem-file"}, {".crt", "application/x-x509-ca-cert"},
  };
  // extension() gives the last suffix with its dot. "SCAN.PDF" becomes ".pdf" and is found, while
  // "a.tar.gz" gives ".gz", which the table lacks, so its type is an empty text.
  std::string ext = path.extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const auto& [suffix, type] : types)
    if (ext == suffix) return std::string(type);
  return "";
}

// Reads a dropped file within the attachment limit (checked before it is read).
SecretBytes readDropped(const std::filesystem::path& path) {
  // With the error code passed in, a file that is gone or has no size is reported through `ec` and
  // not by an exception of the standard library, so the page gets the message below.
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) throw Err(ErrorCode::BAD_REQUEST, "The file could not be read: " + path.filename().string());
  if (size > ATTACHMENT_SIZE_LIMIT) throw Err(ErrorCode::BAD_REQUEST, attachmentTooLargeMessage());
  std::ifstream in(path, std::ios::binary);
  SecretBytes data(static_cast<std::size_t>(size));
  if (size > 0) in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(size));
  // One check covers the opening and the reading. read() marks the stream as failed when fewer
  // bytes arrive than asked for, so a file that shrank after its size was taken is refused and not
  // attached with a filler at its end. For an empty file only the opening counts.
  if (!in) throw Err(ErrorCode::BAD_REQUEST, "The file could not be read: " + path.filename().string());
  return data;
}


// The list's filter from a call's arguments.
ItemQuery itemQueryOf(const Json& args) {
  ItemQuery query;
  // A missing search becomes an empty text, while a missing vault or tag stays unset, so "no
  // filter" differs from a filter on an empty text. The flags below count as false when absent.
  query.search = optStr(args, "search").value_or("");
  query.vault = optStr(args, "vault");
  query.tag = optStr(args, "tag");
  query.favorites = optBool(args, "favorites").value_or(false);
  query.recent = optBool(args, "recent").value_or(false);
  query.attachments = optBool(args, "attachments").value_or(false);
  query.host = optBool(args, "host").value_or(false);
  if (const auto report = optStr(args, "report")) query.report = fromWire<AuditType>(std::string_view(*report));
  return query;
}


// The security report for a scope ("" for every vault, "main" for the user's own vault, else an
// organization's id): which kinds the account reports, the number of audited items per scope, and per
// kind the number of items of the scope with such a finding and the first five of them as list rows.
Json securityReport(const App& app, const std::string& scope) {
  Json out = Json::object();
  const auto& account = app.state().account;
  // Tested before the settings are read; inScope also relies on the account for the id of the main
  // vault.
  if (!account) throw Err(ErrorCode::NOT_FOUND, "securityReport: no account is loaded.");
  const SecurityReportSettings& settings = account->settings.securityReport;
  const std::pair<AuditType, bool> kinds[] = {{AuditType::WeakPassword, settings.weakPasswords},
                                              {AuditType::ReusedPassword, settings.reusedPasswords},
                                              {AuditType::CompromisedPassword, settings.compromisedPaswords},
                                              {AuditType::ExpiredItem, settings.expiredItems}};
  // "main" compares the id of the vault, and another key the id of its organization. A vault that
  // is neither the main one nor in an organization therefore counts only under "".
  const auto inScope = [&](const Vault& vault, const std::string& key) {
    if (key.empty()) return true;
    if (key == "main") return vault.id == account->mainVault.id;
    return vault.org && vault.org->id == key;
  };
  // The scopes and their audited items.
  std::vector<std::string> keys = {"", "main"};
  // The organizations follow the two fixed keys in the order of state().orgs, so orgs[0] stands at
  // position 2. The names below are looked up by that distance: another fixed key would need the 2
  // changed there as well.
  for (const Org& org : app.state().orgs) keys.push_back(org.id);
  std::vector<std::size_t> counts(keys.size(), 0);
  for (const ItemInVault& found : app.auditedItems()) {
    const Vault* vault = app.getVault(found.vaultId);
    if (vault == nullptr) continue;
    // An item can count more than once: one in the main vault raises "" and "main", one in an
    // organization's vault raises "" and that organization. The scope counts therefore do not add
    // up to the number of items.
    for (std::size_t k = 0; k < keys.size(); ++k)
      if (inScope(*vault, keys[k])) ++counts[k];
  }
  Json scopes = Json::array();
  for (std::size_t k = 0; k < keys.size(); ++k) {
    Json s = Json::object();
    s["key"] = keys[k];
    // Null for the two fixed scopes at positions 0 and 1. From 2 on, keys[k] was taken from orgs[k
    // - 2].
    s["name"] = k >= 2 ? Json(app.state().orgs[k - 2].name) : Json();
    s["count"] = counts[k];
    scopes.asArray().push_back(std::move(s));
  }
  out["scopes"] = std::move(scopes);
  Json sections = Json::array();
  for (const auto& [type, enabled] : kinds) {
    Json section = Json::object();
    section["type"] = std::string(toWire(type));
    section["enabled"] = enabled;
    ItemQuery query;
    // The query selects by kind and the loop by scope. A kind that the account has switched off is
    // queried all the same; only `enabled` tells the page about the setting.
    query.report = type;
    std::size_t count = 0;
    Json rows = Json::array();
    for (const ItemRef& ref : app.queryItemRefs(query)) {
      if (!inScope(*ref.vault, scope)) continue;
      // The count goes on after the rows are full: 12 findings in the scope give count 12 and 5
      // rows. Stopping the loop at five would make the count wrong.
      if (++count <= kReportRows) rows.asArray().push_back(itemRow(app, ref));
    }
    section["count"] = count;
    section["rows"] = std::move(rows);
    sections.asArray().push_back(std::move(section));
  }
  out["sections"] = std::move(sections);
  return out;
}

// Re-audits one item after a change (its findings were cleared by the change).
Task<void> auditItem(App& app, const std::string& itemId) {
  const std::optional<ItemInVault> found = app.getItem(itemId);
  // The item may have disappeared while the update before this was awaited. There is then nothing
  // to audit, and the operation that called this still succeeds.
  if (!found) co_return;
  AuditOptions options;
  options.updateOnlyItemWithId = itemId;
  std::vector<std::string> vaults;
  vaults.push_back(found->vaultId);
  (void)co_await app.auditVaults(std::move(vaults), std::move(options));
}

// The user names the editor suggests for a typed text: known names starting with it (and not equal to
// it), most frequent first. The account's address counts once, every username field once.
constexpr std::size_t kMaxUsernameSuggestions = 50;

std::vector<std::string> usernameSuggestions(const App& app, std::string_view typed) {
  std::unordered_map<std::string, std::size_t> counts;
  const auto consider = [&](const std::string& name) {
    // The length test comes first and is strict, which keeps out a name equal to the typed text.
    // Upper and lower case differ: "in" finds "info" but not "Info". An empty typed text accepts
    // each name that is not empty.
    if (name.size() > typed.size() && name.starts_with(typed)) ++counts[name];
  };
  if (app.state().account) consider(app.state().account->email);
  for (const ItemRef& ref : app.queryItemRefs(ItemQuery{})) {
    for (const Field& field : ref.item->fields)
      if (field.knownType() == FieldType::Username) consider(field.value);
  }
  std::vector<std::pair<std::string, std::size_t>> sorted(counts.begin(), counts.end());
  // The map gives its entries in no fixed order, so equal counts are ordered by name; otherwise
  // suggestions could change places between calls. Counts of b 2, a 2 and c 3 give c, a, b.
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second > b.second : a.first < b.first;
  });
  std::vector<std::string> out;
  // Cut after the sort, so that the names dropped are the least frequent ones.
  for (std::size_t i = 0; i < sorted.size() && i < kMaxUsernameSuggestions; ++i) out.push_back(sorted[i].first);
  return out;
}

}  // namespace

// Handlers read a required argument with str() or through args.find(), which dereference the
// result without a check. Arguments whose third member is true may be absent and are read with
// optStr, optBool or optNumber. Whoever makes an argument optional in the table must change its
// reader too. Number ranges are not in the table, so the handlers check them.
std::vector<BridgeOperation> itemBridgeOperations() {
  using T = ArgType;
  return {
      {"noop", {}, [](Bridge&, const Json&) -> Task<Json> { co_return nothing(); }},
      {"getState", {}, [](Bridge& b, const Json&) -> Task<Json> { co_return makeSnapshot(b.app()); }},
      {"pageConfig", {}, [](Bridge& b, const Json&) -> Task<Json> { co_return b.pageConfig(); }},
      {"verifyEmail",
       {{"email", T::String, false, {}, 1024}, {"purpose", T::String, false, {"login", "recover"}},
        {"authenticatorIndex", T::Integer, true}},
       [](Bridge& b, const Json& args) -> Task<Json> {
         AuthRequestOptions options;
         // The table admits only the two names, so what is not "recover" is "login".
         options.purpose = str(args, "purpose") == "recover" ? AuthPurpose::Recover : AuthPurpose::Login;
         options.email = str(args, "email");
         options.authenticatorIndex = static_cast<std::int64_t>(optNumber(args, "authenticatorIndex").value_or(0));
         const AuthRequestResult verified = co_await b.app().auth().authenticate(options);
         Json out = Json::object();
         out["email"] = verified.email;
         out["token"] = verified.token;
         out["deviceTrusted"] = verified.deviceTrusted;
         // The key is left out of the answer when no status was given, which differs from a status
         // sent as an empty text.
         if (verified.accountStatus) out["accountStatus"] = std::string(accountStatusText(*verified.accountStatus));
         out["hasLegacyData"] = verified.legacyData.has_value();
         co_return out;
       }},
      {"answerPrompt", {{"id", T::Integer}, {"value", T::String, true, {}, 1024}},
       [](Bridge& b, const Json& args) -> Task<Json> {
         // An absent `value` is passed on as no value, which the prompt can tell from an empty
         // answer.
         b.prompt().answer(static_cast<std::int64_t>(args.find("id")->asNumber()), optStr(args, "value"));
         co_return nothing();
       }},
      {"login",
       {{"email", T::String, false, {}, 1024}, {"password", T::String}, {"authToken", T::String, true},
        {"addTrustedDevice", T::Boolean, true}},
       [](Bridge& b, const Json& args) -> Task<Json> {
         // An absent token or addTrustedDevice is passed on as unset. The App can thus tell "not
         // said" from an explicit false, which a default filled in here would hide.
         co_await b.app().login(str(args, "email"), str(args, "password"), optStr(args, "authToken"),
                                optBool(args, "addTrustedDevice"));
         co_return nothing();
       }},
      {"initDeviceInfo", {}, [](Bridge& b, const Json&) -> Task<Json> {
         co_await b.app().initDeviceInfo();
         co_return nothing();
       }},
      {"signup",
       {{"email", T::String, false, {}, 1024}, {"password", T::String}, {"name", T::String, false, {}, 1024},
        {"authToken", T::String}},
       [](Bridge& b, const Json& args) -> Task<Json> {
         co_await b.app().signup(str(args, "email"), str(args, "password"), str(args, "name"), str(args, "authToken"));
         co_return nothing();
       }},
      {"unlock", {{"password", T::String}}, [](Bridge& b, const Json& args) -> Task<Json> {
         co_await b.app().unlock(str(args, "password"));
         co_return nothing();
       }},
      {"lock", {}, [](Bridge& b, const Json&) -> Task<Json> {
         // Open prompts are cancelled before the App is locked, so that an operation waiting for
         // an answer does not keep waiting past the lock. logout keeps the same order.
         b.prompt().cancelAll();
         b.app().lock();
         co_return nothing();
       }},
      {"logout", {{"force", T::Boolean, true}}, [](Bridge& b, const Json& args) -> Task<Json> {
         b.prompt().cancelAll();
         co_await b.app().logout(optBool(args, "force").value_or(false));
         co_return nothing();
       }},
      {"recoverAccount",
       {{"email", T::String, false, {}, 1024}, {"password", T::String}, {"verify", T::String}},
       [](Bridge& b, const Json& args) -> Task<Json> {
         co_await b.app().recoverAccount(str(args, "email"), str(args, "password"), str(args, "verify"));
         co_return nothing();
       }},
      {"fetchAccount", {}, [](Bridge& b, const Json&) -> Task<Json> {
         co_await b.app().fetchAccount();
         co_return nothing();
       }},
      {"fetchAuthInfo", {}, [](Bridge& b, const Json&) -> Task<Json> {
         co_await b.app().fetchAuthInfo();
         co_return nothing();
       }},
      {"synchronize", {}, [](Bridge& b, const Json&) -> Task<Json> {
         co_await b.app().synchronize();
         co_return nothing();
       }},
      {"auditVaults", {}, [](Bridge& b, const Json&) -> Task<Json> {
         AuditOptions options;
         options.updateOnlyIfOutdated = true;
         (void)co_await b.app().auditVaults(std::nullopt, options);
         co_return nothing();
       }},
      {"setSettings",
       {{"theme", T::String, true, {"auto", "dark", "light"}}, {"autoLock", T::Boolean, true},
        {"autoLockDelay", T::Number, true}, {"syncInterval", T::Number, true}, {"favicons", T::Boolean, true},
        {"unmaskFieldsOnHover", T::Boolean, true}},
       [](Bridge& b, const Json& args) -> Task<Json> {
         const std::optional<double> delay = optNumber(args, "autoLockDelay");
         const std::optional<double> interval = optNumber(args, "syncInterval");
         // A lock delay of 0 is accepted, a sync interval of 0 is not; both end at 24 * 60 = 1440.
         // The check comes before the update, so a call with one bad value changes none of the
         // settings.
         if ((delay && (*delay < 0 || *delay > 24 * 60)) || (interval && (*interval <= 0 || *interval > 24 * 60)))
           throw Err(ErrorCode::BAD_REQUEST, "setSettings: a delay is out of range.");
         std::optional<std::string> theme = optStr(args, "theme");
         std::optional<bool> autoLock = optBool(args, "autoLock"), favicons = optBool(args, "favicons"),
                             unmask = optBool(args, "unmaskFieldsOnHover");
         // A named function: GCC 12 destroys a lambda temporary in a co_await expression twice.
         std::function<void(Settings&)> change = [=](Settings& settings) {
           // Only arguments that were given are written, and the other settings keep their values.
           // The function holds copies of them, so it does not depend on the handler's locals.
           if (theme) settings.theme = *theme;
           if (autoLock) settings.autoLock = *autoLock;
           if (delay) settings.autoLockDelay = *delay;
           if (interval) settings.syncInterval = *interval;
           if (favicons) settings.favicons = *favicons;
           if (unmask) settings.unmaskFieldsOnHover = *unmask;
         };
         co_await b.app().setSettings(std::move(change));
         co_return nothing();
       }},
      {"generatePassphrase",
       {{"words", T::Integer}, {"separator", T::String, false, {}, 16}, {"language", T::String, false, {}, 64}},
       [](Bridge&, const Json& args) -> Task<Json> {
         const double words = args.find("words")->asNumber();
         // The range is tested on the double, before the cast to std::size_t below: converting a
         // negative or far too large double to an unsigned type is undefined.
         if (words < 1 || words > 50) throw Err(ErrorCode::BAD_REQUEST, "generatePassphrase: 1 to 50 words.");
         std::string language = str(args, "language");
         // A locale such as "de-AT" uses its language's list; one without a list uses the English words.
         std::vector<std::string> languages{language};
         if (const std::size_t dash = language.find('-'); dash != std::string::npos)
           languages.push_back(language.substr(0, dash));
         std::vector<std::string> withList;
         // The full name is tried before its language part, and the first one with words ends the
         // search. withList thus reaches generatePassphrase with exactly one entry, a list that
         // was found or "en".
         for (const std::string& l : languages)
           if (!getWordList(l).empty()) {
             withList.push_back(l);
             break;
           }
         if (withList.empty()) withList.push_back("en");
         Json out = Json::object();
         out["value"] = generatePassphrase(static_cast<std::size_t>(words), str(args, "separator"), withList);
         co_return out;
       }},
      // The code of a one-time-password secret (base32 text) for a counter the page counts itself.
      // The code of an item's one-time-password field, so that a list shows codes without holding secrets.
      {"fieldOtpCode", {{"itemId", T::String, false, {}, 256}, {"index", T::Integer}, {"counter", T::Integer}},
       [](Bridge& b, const Json& args) -> Task<Json> {
         const std::optional<ItemInVault> found = b.app().getItem(str(args, "itemId"));
         const double index = args.find("index")->asNumber();
         // `!found` has to come first, as the last test reads the item. With three fields the
         // indices 0 to 2 are accepted.
         if (!found || index < 0 || index >= static_cast<double>(found->item.fields.size()))
           throw Err(ErrorCode::NOT_FOUND, "fieldOtpCode: no such field.");
         const Field& field = found->item.fields[static_cast<std::size_t>(index)];
         // Without this test the value of another field, such as a password, would be decoded as a
         // base32 secret.
         if (field.knownType() != FieldType::Totp) throw Err(ErrorCode::BAD_REQUEST, "fieldOtpCode: not a one-time-password field.");
         Json out = Json::object();
         // The counter is the number of the time step and not a time. With steps of 30 seconds,
         // Unix time 59 belongs to counter 1 and 60 to counter 2.
         out["token"] = hotp(base32ToBytes(field.value), static_cast<std::int64_t>(args.find("counter")->asNumber()));
         co_return out;
       }},
      {"otpCode", {{"secret", T::String, false, {}, 1024}, {"counter", T::Integer}},
       [](Bridge&, const Json& args) -> Task<Json> {
         Json out = Json::object();
         out["token"] = hotp(base32ToBytes(str(args, "secret")),
                             static_cast<std::int64_t>(args.find("counter")->asNumber()));
         co_return out;
       }},
      // The picture of a public key (URL-safe or standard base64): its SHA-256 fingerprint and the walk's
      // 11 x 11 grid of values.
      {"keyFingerprint", {{"key", T::String, false, {}, 16 * 1024}}, [](Bridge&, const Json& args) -> Task<Json> {
         const Bytes key = base64ToBytes(str(args, "key"));
         // Even no bytes at all have a SHA-256 value, so an empty key would get a picture that
         // looks like a real one.
         if (key.empty()) throw Err(ErrorCode::BAD_REQUEST, "keyFingerprint: an empty key.");
         const Bytes fingerprint = getCryptoProvider().fingerprint(key);
         RandomArtOptions options;
         options.width = 11;
         options.height = 11;
         Json values = Json::array();
         for (const auto& row : getValues(fingerprint, options)) {
           Json r = Json::array();
           for (const int value : row) r.asArray().emplace_back(value);
           values.asArray().push_back(std::move(r));
         }
         Json out = Json::object();
         out["fingerprint"] = bytesToHex(fingerprint);
         out["values"] = std::move(values);
         co_return out;
       }},
      // A random string over the chosen classes, in the order lower, upper, numbers, other (none: empty).
      {"randomString",
       {{"length", T::Integer}, {"lower", T::Boolean, true}, {"upper", T::Boolean, true},
        {"numbers", T::Boolean, true}, {"other", T::Boolean, true}},
       [](Bridge&, const Json& args) -> Task<Json> {
         const double length = args.find("length")->asNumber();
         if (length < 1 || length > 1024) throw Err(ErrorCode::BAD_REQUEST, "randomString: 1 to 1024 characters.");
         std::string set;
         // A class that is absent counts as not chosen, so a call that names none leaves the set
         // empty.
         if (optBool(args, "lower").value_or(false)) set += chars.lower;
         if (optBool(args, "upper").value_or(false)) set += chars.upper;
         if (optBool(args, "numbers").value_or(false)) set += chars.numbers;
         if (optBool(args, "other").value_or(false)) set += chars.other;
         Json out = Json::object();
         // An empty set has no character to pick from, so randomString is not called for it; the
         // answer is an empty text whatever the length.
         out["value"] = set.empty() ? std::string() : randomString(static_cast<std::size_t>(length), set);
         co_return out;
       }},
      {"passwordStrength", {{"password", T::String}}, [](Bridge&, const Json& args) -> Task<Json> {
         Json out = Json::object();
         out["score"] = passwordStrengthScore(str(args, "password"));
         co_return out;
       }},
      {"queryItems",
       {{"search", T::String, true, {}, 1024}, {"vault", T::String, true, {}, 256}, {"tag", T::String, true, {}, 1024},
        {"favorites", T::Boolean, true}, {"recent", T::Boolean, true}, {"attachments", T::Boolean, true},
        {"host", T::Boolean, true}, {"report", T::String, true, {"weak_password", "reused_password", "compromised_password", "expired_item"}},
        {"offset", T::Integer}, {"count", T::Integer}},
       [](Bridge& b, const Json& args) -> Task<Json> {
         const ItemQuery query = itemQueryOf(args);
         const double offset = args.find("offset")->asNumber(), count = args.find("count")->asNumber();
         // The limit on count bounds the rows of one answer. The offset needs no upper limit here,
         // because it is cut to the number of entries below.
         if (offset < 0 || count < 0 || count > 10000)
           throw Err(ErrorCode::BAD_REQUEST, "queryItems: offset and count must be positive (count at most 10000).");
         // The App keeps its items sorted and their search texts while they stay the same: querying
         // again for each page costs less than keeping the result by id.
         const std::vector<ItemRef> entries = b.app().queryItemRefs(query);
         Json rows = Json::array();
         // An offset past the end gives an empty page and still the right total. With 45 entries,
         // offset 40 and count 20, from is 40 and to is min(45, 60) = 45, so five rows go out.
         const std::size_t from = std::min(entries.size(), static_cast<std::size_t>(offset));
         const std::size_t to = std::min(entries.size(), from + static_cast<std::size_t>(count));
         for (std::size_t i = from; i < to; ++i) rows.asArray().push_back(itemRow(b.app(), entries[i]));
         Json out = Json::object();
         // Counts all matches and not just this page, so the page knows how long the list is.
         out["total"] = entries.size();
         out["rows"] = std::move(rows);
         co_return out;
       }},
      {"securityReport", {{"scope", T::String, true, {}, 256}},
       [](Bridge& b, const Json& args) -> Task<Json> { co_return securityReport(b.app(), optStr(args, "scope").value_or("")); }},
      // Every item of a query, only what selecting all of them needs: ids, their vaults (parallel lists)
      // and the ids of those with attachments.
      {"queryItemIds",
       {{"search", T::String, true, {}, 1024}, {"vault", T::String, true, {}, 256}, {"tag", T::String, true, {}, 1024},
        {"favorites", T::Boolean, true}, {"recent", T::Boolean, true}, {"attachments", T::Boolean, true},
        {"host", T::Boolean, true}, {"report", T::String, true, {"weak_password", "reused_password", "compromised_password", "expired_item"}}},
       [](Bridge& b, const Json& args) -> Task<Json> {
         Json ids = Json::array(), vaults = Json::array(), withAttachments = Json::array();
         for (const ItemRef& ref : b.app().queryItemRefs(itemQueryOf(args))) {
           ids.asArray().emplace_back(ref.item->id);
           // Added for each id without a condition, so that vaultIds[i] is the vault of ids[i].
           // Skipping an entry in one of the two lists would pair the later items with the wrong
           // vaults; withAttachments stands apart and may be shorter.
           vaults.asArray().emplace_back(ref.vault->id);
           if (!ref.item->attachments.empty()) withAttachments.asArray().emplace_back(ref.item->id);
         }
         Json out = Json::object();
         out["ids"] = std::move(ids);
         out["vaultIds"] = std::move(vaults);
         out["withAttachments"] = std::move(withAttachments);
         co_return out;
       }},
      {"getItem", {{"id", T::String, false, {}, 256}}, [](Bridge& b, const Json& args) -> Task<Json> {
         const std::optional<ItemInVault> found = b.app().getItem(str(args, "id"));
         if (!found) throw Err(ErrorCode::NOT_FOUND, "No such item.");
         co_return itemDetail(b.app(), *found);
       }},
      // The field types in the editor's order, with their names in the current language.
      {"fieldTypes", {}, [](Bridge&, const Json&) -> Task<Json> {
         Json types = Json::array();
         for (const FieldDef& def : FIELD_DEFS()) {
           Json t = Json::object();
           t["type"] = std::string(def.typeText());
           t["name"] = def.name();
           t["icon"] = std::string(def.icon);
           t["mask"] = def.mask;
           t["multiline"] = def.multiline;
           // The pattern goes out as its source text with the flag beside it, the two parts from
           // which a script builds a regular expression.
           t["pattern"] = std::string(def.pattern.source);
           t["ignoreCase"] = def.pattern.ignoreCase;
           types.asArray().push_back(std::move(t));
         }
         Json out = Json::object();
         out["types"] = std::move(types);
         co_return out;
       }},
      // Stores the edited name, fields, tags and expiration (0 or absent: none), then audits the item.
      {"updateItem",
       {{"id", T::String, false, {}, 256}, {"name", T::String, false, {}, 4096},
        {"fields", T::FieldList, false, {}, 1024 * 1024}, {"tags", T::TextList, false, {}, 1024},
        {"expiresAfter", T::Integer, true}},
       [](Bridge& b, const Json& args) -> Task<Json> {
         std::string id = str(args, "id");
         std::string name = str(args, "name");
         // Fields, tags and expiration are all read and checked before updateItem is called, so a
         // refused argument leaves the stored item untouched.
         std::vector<Field> fields = fieldList(args, "fields");
         std::vector<std::string> tags = textList(args, "tags");
         const std::optional<double> days = optNumber(args, "expiresAfter");
         if (days && (*days < 0 || *days > 1e6)) throw Err(ErrorCode::BAD_REQUEST, "updateItem: no such expiration.");
         // Named before the co_await: GCC 12 destroys a lambda temporary converted inside one twice.
         std::function<void(VaultItem&)> change = [&](VaultItem& item) {
           // The function moves the handler's locals into the item and must therefore run only
           // once; a second run would find them emptied. The locals live in the coroutine's frame,
           // so the references stay valid across the co_await. `id` is not moved, because the
           // audit needs it afterwards.
           item.name = std::move(name);
           item.fields = std::move(fields);
           item.tags = std::move(tags);
           // The old findings describe the old values and point at fields by index, so they may no
           // longer fit the new list. The audit time is reset with them.
           item.auditResults.clear();
           item.lastAudited.reset();
           // An absent expiration removes the stored one and does not keep it, unlike the absent
           // arguments of setSettings. The page has to send it with each save.
           item.expiresAfter = days && *days > 0 ? std::optional<std::int64_t>(static_cast<std::int64_t>(*days)) : std::nullopt;
         };
         co_await b.app().updateItem(id, std::move(change));
         // Runs after the update has finished, since auditItem looks the item up again and must
         // find the new values.
         co_await auditItem(b.app(), id);
         co_return nothing();
       }},
      // Makes an earlier version (its index in the item's history) the current one.
      {"restoreHistory", {{"id", T::String, false, {}, 256}, {"index", T::Integer}},
       [](Bridge& b, const Json& args) -> Task<Json> {
         const std::string id = str(args, "id");
         const std::optional<ItemInVault> found = b.app().getItem(id);
         if (!found) throw Err(ErrorCode::NOT_FOUND, "No such item.");
         const double index = args.find("index")->asNumber();
         if (index < 0 || index >= static_cast<double>(found->item.history.size()))
           throw Err(ErrorCode::BAD_REQUEST, "restoreHistory: no such version.");
         // Copied out, so the version stays the same whatever updateItem does to the item's
         // history before or while the change is applied.
         const ItemHistoryEntry entry = found->item.history[static_cast<std::size_t>(index)];
         std::function<void(VaultItem&)> change = [&](VaultItem& item) {
           // Only the name, fields and tags come back. The attachments, the icon and the
           // expiration keep their current values.
           item.name = entry.name;
           item.fields = entry.fields;
           item.tags = entry.tags;
           item.auditResults.clear();
           item.lastAudited.reset();
         };
         co_await b.app().updateItem(id, std::move(change));
         co_await auditItem(b.app(), id);
         co_return nothing();
       }},
      {"deleteItems", {{"ids", T::TextList, false, {}, 256}}, [](Bridge& b, const Json& args) -> Task<Json> {
         co_await b.app().deleteItems(textList(args, "ids"));
         co_return nothing();
       }},
      // Moves items to another vault; answers with the ids of the moved copies.
      {"moveItems", {{"ids", T::TextList, false, {}, 256}, {"vault", T::String, false, {}, 256}},
       [](Bridge& b, const Json& args) -> Task<Json> {
         const std::vector<VaultItem> moved = co_await b.app().moveItems(textList(args, "ids"), str(args, "vault"));
         Json ids = Json::array();
         for (const VaultItem& item : moved) ids.asArray().emplace_back(item.id);
         Json out = Json::object();
         out["ids"] = std::move(ids);
         co_return out;
       }},
      // Encrypts a file and uploads it as an attachment of an item; progress is pushed under `transfer`.
      {"uploadAttachment",
       {{"item", T::String, false, {}, 256}, {"name", T::String, false, {}, 1024}, {"type", T::String, false, {}, 256},
        {"data", T::String, false, {}, kMaxAttachmentText}, {"transfer", T::String, false, {}, 64}},
       [](Bridge& b, const Json& args) -> Task<Json> {
         // From here on the decoded contents are moved and not copied, so the handler holds no
         // second copy during the upload.
         SecretBytes data(base64ToBytes(str(args, "data")));
         std::string id = co_await uploadFile(b, str(args, "item"), std::move(data), str(args, "name"),
                                              str(args, "type"), str(args, "transfer"));
         Json out = Json::object();
         out["id"] = std::move(id);
         co_return out;
       }},
      // Attaches the files of the window's latest drop to an item, one after another.
      {"attachDroppedFiles", {{"item", T::String, false, {}, 256}, {"transfer", T::String, false, {}, 64}},
       [](Bridge& b, const Json& args) -> Task<Json> {
         // The list is taken once, before the first upload, so files dropped while the uploads run
         // do not join this call.
         const std::vector<std::filesystem::path> files = DroppedFiles::instance().take();
         Json ids = Json::array();
         for (const std::filesystem::path& path : files) {
           // Each file is read when its turn comes, so the handler never holds the contents of two
           // at once. A file that cannot be read or is too large ends the call; those before it
           // are already attached.
           SecretBytes data = readDropped(path);
           // All files report under the same `transfer`, so the loaded and total counts start
           // again with each file.
           std::string id = co_await uploadFile(b, str(args, "item"), std::move(data), path.filename().string(),
                                                mediaTypeOf(path), str(args, "transfer"));
           ids.asArray().emplace_back(std::move(id));
         }
         Json out = Json::object();
         out["ids"] = std::move(ids);
         co_return out;
       }},
      // Downloads and decrypts an attachment; progress is pushed under `transfer`.
      {"downloadAttachment",
       {{"item", T::String, false, {}, 256}, {"attachment", T::String, false, {}, 256}, {"transfer", T::String, false, {}, 64}},
       [](Bridge& b, const Json& args) -> Task<Json> {
         const std::optional<ItemInVault> found = b.app().getItem(str(args, "item"));
         if (!found) throw Err(ErrorCode::NOT_FOUND, "No such item.");
         // Taken as a copy because it is moved into the App. The lookup also refuses an unknown id
         // before a download begins.
         AttachmentInfo info = findAttachment(found->item, str(args, "attachment"));
         const std::shared_ptr<Attachment> attachment = co_await b.app().downloadAttachment(std::move(info));
         {
           // The inner block ends the watch as soon as the transfer is over, so the listener is
           // gone before the contents are decrypted. A transfer that failed throws here, and
           // toFileAsync is not reached.
           TransferWatch watch(b, attachment->downloadProgress, str(args, "transfer"));
           co_await watch.finished();
         }
         const AttachmentFile file = co_await attachment->toFileAsync();
         Json out = Json::object();
         out["name"] = file.name;
         out["type"] = file.type;
         out["data"] = bytesToBase64(file.data.view(), false);
         co_return out;
       }},
      {"deleteAttachment", {{"item", T::String, false, {}, 256}, {"attachment", T::String, false, {}, 256}},
       [](Bridge& b, const Json& args) -> Task<Json> {
         const std::optional<ItemInVault> found = b.app().getItem(str(args, "item"));
         if (!found) throw Err(ErrorCode::NOT_FOUND, "No such item.");
         // Looked up in the item first, so an unknown id fails with NOT_FOUND before the App is
         // asked to delete anything.
         AttachmentInfo info = findAttachment(found->item, str(args, "attachment"));
         co_await b.app().deleteAttachment(str(args, "item"), std::move(info));
         co_return nothing();
       }},
      // Renames an attachment in its item.
      {"renameAttachment",
       {{"item", T::String, false, {}, 256}, {"attachment", T::String, false, {}, 256}, {"name", T::String, false, {}, 1024}},
       [](Bridge& b, const Json& args) -> Task<Json> {
         const std::string attachmentId = str(args, "attachment");
         std::string name = str(args, "name");
         if (name.empty()) throw Err(ErrorCode::BAD_REQUEST, "Please enter an attachment name!");
         std::function<void(VaultItem&)> change = [&](VaultItem& item) {
           // Matched by id, as two attachments may have the same name. An id that matches none
           // leaves the list as it is.
           for (AttachmentInfo& info : item.attachments)
             if (info.id == attachmentId) info.name = name;
         };
         // No audit follows, because a new attachment name changes no field that a finding could
         // refer to.
         co_await b.app().updateItem(str(args, "item"), std::move(change));
         co_return nothing();
       }},
      // The secret of a scanned authenticator address (fails for anything else).
      {"parseOtpUrl", {{"text", T::String, false, {}, 8192}}, [](Bridge&, const Json& args) -> Task<Json> {
         Json out = Json::object();
         out["secret"] = parseURL(str(args, "text"));
         co_return out;
       }},
      // Notes that an item was shown (for the recently used filter).
      {"updateLastUsed", {{"id", T::String, false, {}, 256}}, [](Bridge& b, const Json& args) -> Task<Json> {
         b.app().updateLastUsed(str(args, "id"));
         co_return nothing();
       }},
      {"usernameSuggestions", {{"text", T::String, false, {}, 4096}}, [](Bridge& b, const Json& args) -> Task<Json> {
         Json out = Json::object();
         out["names"] = textArray(usernameSuggestions(b.app(), str(args, "text")));
         co_return out;
       }},
      // The templates of new items, in display order (names in the current language).
      {"itemTemplates", {}, [](Bridge&, const Json&) -> Task<Json> {
         Json templates = Json::array();
         // createItem takes the position in this list as its `template`, so all templates have to
         // go out, in the order of the table.
         for (const ItemTemplate& t : ITEM_TEMPLATES()) {
           Json entry = Json::object();
           entry["name"] = t.name();
           entry["icon"] = std::string(t.icon);
           entry["attachment"] = t.attachment;
           templates.asArray().push_back(std::move(entry));
         }
         Json out = Json::object();
         out["templates"] = std::move(templates);
         co_return out;
       }},
      // A new item from a template (its index in itemTemplates) in a vault.
      {"createItem", {{"vault", T::String, false, {}, 256}, {"template", T::Integer}},
       [](Bridge& b, const Json& args) -> Task<Json> {
         const double index = args.find("template")->asNumber();
         const auto& templates = ITEM_TEMPLATES();
         if (index < 0 || index >= static_cast<double>(templates.size()))
           throw Err(ErrorCode::BAD_REQUEST, "createItem: no such template.");
         const ItemTemplate& t = templates[static_cast<std::size_t>(index)];
         // The fields and the name are made when the item is created, and then belong to the item.
         std::vector<Field> fields = t.fields();
         std::string name = t.name();
         std::string vault = str(args, "vault");
         const VaultItem item =
             co_await b.app().createItem(std::move(name), std::move(vault), std::move(fields), {}, std::string(t.icon));
         Json out = Json::object();
         out["id"] = item.id;
         co_return out;
       }},
      // The account's settings pages.
      {"checkMasterPassword", {{"password", T::String}}, [](Bridge& b, const Json& args) -> Task<Json> {
         const auto& account = b.app().state().account;
         if (!account) throw Err(ErrorCode::NOT_FOUND, "checkMasterPassword: no account is loaded.");
         // A copy is opened, so that a wrong entry leaves the account as it is.
         Account copy = *account;
         bool valid = true;
         try {
           co_await copy.unlockAsync(str(args, "password"));
         } catch (const Err& e) {
           // Only DECRYPTION_FAILED stands for a wrong password. Other errors are thrown on, since
           // the page would otherwise be told that a correct password is wrong.
           if (!e.is(ErrorCode::DECRYPTION_FAILED)) throw;
           valid = false;
         }
         // With the right password the copy now holds the opened secrets, so it is locked again
         // before the answer is built.
         copy.lock();
         Json out = Json::object();
         out["valid"] = valid;
         co_return out;
       }},
      {"changePassword", {{"current", T::String}, {"next", T::String}}, [](Bridge& b, const Json& args) -> Task<Json> {
         co_await b.app().changePassword(str(args, "current"), str(args, "next"));
         co_return nothing();
       }},
      {"changeEmail", {{"email", T::String, false, {}, 255}}, [](Bridge& b, const Json& args) -> Task<Json> {
         co_await b.app().changeEmail(str(args, "email"));
         co_return nothing();
       }},
      {"deleteAccount", {}, [](Bridge& b, const Json&) -> Task<Json> {
         co_await b.app().deleteAccount();
         co_return nothing();
       }},
      {"updateProfile", {{"name", T::String, false, {}, 1024}}, [](Bridge& b, const Json& args) -> Task<Json> {
         const std::string name = str(args, "name");
         // The function is itself a coroutine, and the captures of a coroutine lambda live in the
         // function object and not in its frame. The object must therefore exist until its task
         // has finished, which is why it is named and handed over whole. The same holds for the
         // functions of setAccountSettings and saveTags.
         std::function<Task<void>(Account&)> rename = [name](Account& account) -> Task<void> {
           account.name = name;
           co_return;
         };
         co_await b.app().updateAccount(std::move(rename));
         co_return nothing();
       }},
      {"setAccountSettings",
       {{"weakPasswords", T::Boolean}, {"reusedPasswords", T::Boolean}, {"compromisedPasswords", T::Boolean},
        {"expiredItems", T::Boolean}, {"failedLoginAttempts", T::Boolean}, {"newLogins", T::Boolean}},
       [](Bridge& b, const Json& args) -> Task<Json> {
         // The table requires all six flags, so the result of find can be dereferenced, and a
         // forgotten flag is refused before it could switch something off.
         const auto flag = [&](const char* name) { return args.find(name)->asBool(); };
         SecurityReportSettings report;
         report.weakPasswords = flag("weakPasswords");
         report.reusedPasswords = flag("reusedPasswords");
         report.compromisedPaswords = flag("compromisedPasswords");
         report.expiredItems = flag("expiredItems");
         NotificationSettings notifications;
         notifications.failedLoginAttempts = flag("failedLoginAttempts");
         notifications.newLogins = flag("newLogins");
         std::function<Task<void>(Account&)> apply = [report, notifications](Account& account) -> Task<void> {
           // Both groups are replaced as a whole. A member added to one of these structs would be
           // set back to its default by each save unless it also gets an argument here.
           account.settings.securityReport = report;
           account.settings.notifications = notifications;
           co_return;
         };
         co_await b.app().updateAccount(std::move(apply));
         co_return nothing();
       }},
      // The tag list: the listed tags, then the unlisted ones, with one colour per tag in that order
      // ("" for none).
      {"saveTags", {{"listed", T::TextList, false, {}, 1024}, {"unlisted", T::TextList, false, {}, 1024}, {"colors", T::TextList, false, {}, 64}},
       [](Bridge& b, const Json& args) -> Task<Json> {
         std::vector<TagInfo> tags;
         const auto& colors = args.find("colors")->asArray();
         // This order pairs the tags with their colours: listed {a, b}, unlisted {c} and colours
         // {x, "", y} give a the colour x, b none and c the colour y.
         for (const char* part : {"listed", "unlisted"}) {
           for (const Json& name : args.find(part)->asArray()) {
             if (name.asString().empty()) throw Err(ErrorCode::BAD_REQUEST, "saveTags: a tag needs a name.");
             TagInfo tag;
             tag.name = name.asString();
             if (std::string_view(part) == "unlisted") tag.unlisted = true;
             tags.push_back(std::move(tag));
           }
         }
         // Has to come before the loop, which reads colors[i] for each tag; a shorter list would
         // be read past its end.
         if (colors.size() != tags.size()) throw Err(ErrorCode::BAD_REQUEST, "saveTags: one colour per tag.");
         for (std::size_t i = 0; i < tags.size(); ++i)
           if (!colors[i].asString().empty()) tags[i].color = colors[i].asString();
         // The tag list is one of the account's sealed secrets: sealed again before the upload.
         std::function<Task<void>(Account&)> apply = [tags](Account& account) -> Task<void> {
           // Assigned before the sealing, since commitSecretsAsync would otherwise seal the old
           // list.
           account.tags = tags;
           co_await account.commitSecretsAsync();
         };
         co_await b.app().updateAccount(std::move(apply));
         co_return nothing();
       }},
      {"renameTag", {{"from", T::String, false, {}, 1024}, {"to", T::String, false, {}, 1024}},
       [](Bridge& b, const Json& args) -> Task<Json> {
         if (str(args, "to").empty()) throw Err(ErrorCode::BAD_REQUEST, "renameTag: a tag needs a name.");
         co_await b.app().renameTag(str(args, "from"), str(args, "to"));
         co_return nothing();
       }},
      {"deleteTag", {{"name", T::String, false, {}, 1024}}, [](Bridge& b, const Json& args) -> Task<Json> {
         co_await b.app().deleteTag(str(args, "name"));
         co_return nothing();
       }},
      {"toggleFavorite", {{"id", T::String, false, {}, 256}, {"favorite", T::Boolean}},
       [](Bridge& b, const Json& args) -> Task<Json> {
         // The page sends the state it wants and not a mere switch, so the App is told the same
         // thing when a call is repeated.
         co_await b.app().toggleFavorite(str(args, "id"), args.find("favorite")->asBool());
         co_return nothing();
       }},
      {"setClipboard", {{"text", T::String, false, {}, 1024 * 1024}}, [](Bridge&, const Json& args) -> Task<Json> {
         co_await getPlatform().setClipboard(str(args, "text"));
         co_return nothing();
       }},
      {"getClipboard", {}, [](Bridge&, const Json&) -> Task<Json> {
         Json out = Json::object();
         out["text"] = co_await getPlatform().getClipboard();
         co_return out;
       }},
      {"openExternalUrl", {{"url", T::String, false, {}, 8192}}, [](Bridge&, const Json& args) -> Task<Json> {
         // Throws before the platform sees the address, so a refused one is never handed to
         // another program.
         requireWebAddress(str(args, "url"));
         co_await getPlatform().openExternalUrl(str(args, "url"));
         co_return nothing();
       }},
      {"composeEmail",
       {{"address", T::String, false, {}, 1024}, {"subject", T::String, false, {}, 4096},
        {"message", T::String, false, {}, 64 * 1024}},
       [](Bridge&, const Json& args) -> Task<Json> {
         co_await getPlatform().composeEmail(str(args, "address"), str(args, "subject"), str(args, "message"));
         co_return nothing();
       }},
      {"saveFile",
       {{"name", T::String, false, {}, 1024}, {"type", T::String, false, {}, 256}, {"data", T::String, false, {}, kMaxFileText}},
       [](Bridge&, const Json& args) -> Task<Json> {
         co_await getPlatform().saveFile(str(args, "name"), str(args, "type"), base64ToBytes(str(args, "data")));
         co_return nothing();
       }},
      {"scanQR", {{"source", T::String, false, {"camera", "screen", "file"}}},
       [](Bridge&, const Json& args) -> Task<Json> {
         Json out = Json::object();
         // The table admits only the three names; the camera is the fallback for a name that
         // qrSourceNamed does not know.
         out["text"] = co_await scanQrWithPlatform(qrSourceNamed(str(args, "source")).value_or(QrSource::Camera));
         co_return out;
       }},
      {"stopScanQR", {}, [](Bridge&, const Json&) -> Task<Json> {
         co_await getPlatform().stopScanQR();
         co_return nothing();
       }},
  };
}

// The table is built at the first call and kept until the program ends, so references to it and
// its entries stay valid. C++ guarantees that the static is initialized once even if two threads
// call this at the same time.
const std::vector<BridgeOperation>& bridgeOperations() {
  static const std::vector<BridgeOperation> table = [] {
    std::vector<BridgeOperation> all = itemBridgeOperations();
    // The list holds the functions themselves, which needs all three to have the same signature.
    // Their entries follow the item operations in this order; an area that is not named here has
    // no operations in the table.
    for (auto part : {accountBridgeOperations, orgBridgeOperations, exchangeBridgeOperations}) {
      std::vector<BridgeOperation> more = part();
      // The entries are moved out of `more`, which is not used again, so their texts and argument
      // lists need not be copied.
      all.insert(all.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    return all;
  }();
  return table;
}

}  // namespace qv::desktop
