/*
 * Holds the conversion, expiry, history and creation logic of vault items. Audit results go to and
 * from JSON through a hand-written codec, the other records through field tables. On an edit,
 * recordHistory compares the stored item with the edited one and, when name, tags or fields
 * differ, puts a snapshot of the stored one at the front of a bounded history. New items come from
 * createVaultItem, while a fixed table of templates supplies translated names and starting fields.
 */
#include "quorvane/model/item.hpp"

#include <cstdlib>
#include <ctime>

#include "quorvane/crypto/util.hpp"
#include "quorvane/encoding/translate.hpp"

namespace qv {

std::optional<Json> Codec<std::vector<AuditResult>>::encode(const std::vector<AuditResult>& v, std::string_view) {
  Json::Array out;
  out.reserve(v.size());
  for (const auto& r : v) {
    JsonObject o;
    o.append("type", Json(std::string(toWire(r.type))));
    o.append("fieldIndex", Json(static_cast<double>(r.fieldIndex)));
    out.emplace_back(std::move(o));
  }
  return Json(std::move(out));
}

void Codec<std::vector<AuditResult>>::decode(Json&& raw, std::vector<AuditResult>& out) {
  if (!raw.isArray()) badRawValue("list");
  out.clear();
  for (auto& e : raw.asArray()) {
    if (!e.isObject()) badRawValue("object");
    const Json* type = e.find("type");
    if (type == nullptr || !type->isString()) badRawValue("audit type text");
    auto known = fromWire<AuditType>(std::string_view(type->asString()));
    // An audit type this build does not know is skipped instead of failing the whole list, so it
    // is also gone when the list is written back.
    if (!known) continue;
    // -1 stands when fieldIndex is absent or null.
    AuditResult r{*known, -1};
    if (Json* index = e.find("fieldIndex"); index != nullptr && !index->isNull())
      Codec<std::int64_t>::decode(std::move(*index), r.fieldIndex);
    out.push_back(r);
  }
}

// Snapshot of the values an edit replaces: created is the time passed in for the snapshot, while
// updated and updatedBy keep the item's own last change. Icon and attachments are not kept.
ItemHistoryEntry::ItemHistoryEntry(const VaultItem& item, Timestamp created)
    : created(created),
      updatedBy(item.updatedBy),
      updated(item.updated),
      name(item.name),
      fields(item.fields),
      tags(item.tags) {}

FieldTable ItemHistoryEntry::makeFields() {
  return Fields<ItemHistoryEntry>()
      .add("created", &ItemHistoryEntry::created)
      .add("updatedBy", &ItemHistoryEntry::updatedBy)
      .add("updated", &ItemHistoryEntry::updated)
      .add("name", &ItemHistoryEntry::name)
      .add("fields", &ItemHistoryEntry::fields)
      .add("tags", &ItemHistoryEntry::tags)
      .build();
}

// Adds expiresAfter, in calendar days of local time, to the last update. Gives nothing when no
// expiry is set, when updated is not valid or when the result is out of range.
std::optional<Timestamp> VaultItem::expiresAt() const {
  // Days beyond this could not give a representable time anyway (and would overflow the calendar).
  constexpr std::int64_t kMaxDays = 200'000'000;
  if (!expiresAfter || *expiresAfter == 0 || !updated.valid()) return std::nullopt;
  if (*expiresAfter > kMaxDays || *expiresAfter < -kMaxDays) return std::nullopt;
  std::int64_t millis = updated.millis();
  std::int64_t seconds = millis / 1000;
  std::int64_t fraction = millis % 1000;
  // Division truncates towards zero, so times before 1970 need rounding down: -1 ms gives second 0
  // and fraction -1, corrected to second -1 and fraction 999.
  if (fraction < 0) {
    fraction += 1000;
    seconds -= 1;
  }
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return std::nullopt;
  // mktime normalises the overlong day: 31 January plus 30 days is day 61 of January, which
  // becomes 2 March in a non-leap year. The kMaxDays check keeps the sum within int.
  local.tm_mday += static_cast<int>(*expiresAfter);
  local.tm_isdst = -1;  // the local time of day is kept across daylight-saving changes
  std::time_t shifted = std::mktime(&local);
  if (shifted == static_cast<std::time_t>(-1)) return std::nullopt;
  std::int64_t result = static_cast<std::int64_t>(shifted) * 1000 + fraction;
  if (result > kMaxTimestampMillis || result < -kMaxTimestampMillis) return std::nullopt;
  return Timestamp(result);
}

FieldTable VaultItem::makeFields() {
  return Fields<VaultItem>()
      .add("id", &VaultItem::id)
      .add("name", &VaultItem::name)
      .add("icon", &VaultItem::icon)
      .add("fields", &VaultItem::fields)
      .add("tags", &VaultItem::tags)
      .add("updated", &VaultItem::updated)
      .add("updatedBy", &VaultItem::updatedBy)
      .add("favorited", &VaultItem::favorited)
      .add("attachments", &VaultItem::attachments)
      .add("auditResults", &VaultItem::auditResults)
      .add("lastAudited", &VaultItem::lastAudited)
      .add("expiresAfter", &VaultItem::expiresAfter)
      .add("history", &VaultItem::history)
      .build();
}

// Compares the content a history entry holds; a change of icon, favorited or attachments alone
// adds no entry.
bool changesHistory(const VaultItem& before, const VaultItem& after) {
  return before.name != after.name || before.tags != after.tags || before.fields != after.fields;
}

void recordHistory(const VaultItem& current, VaultItem& updated, Timestamp now) {
  if (!changesHistory(current, updated)) {
    // The stored history replaces whatever updated carries, so an edit cannot alter past entries.
    updated.history = current.history;
    return;
  }
  std::vector<ItemHistoryEntry> history;
  history.reserve(ITEM_HISTORY_ENTRIES_LIMIT);
  history.emplace_back(current, now);
  for (const auto& entry : current.history) {
    // The new entry counts towards the limit, so a full history loses its oldest entry.
    if (history.size() >= ITEM_HISTORY_ENTRIES_LIMIT) break;
    history.push_back(entry);
  }
  updated.history = std::move(history);
}

VaultItem createVaultItem(std::optional<std::string> name, std::vector<Field> fields, std::vector<std::string> tags,
                          std::optional<std::string> icon) {
  VaultItem item;
  item.id = uuid();
  // The default applies when no name is given; an empty name is kept as it is.
  item.name = name ? std::move(*name) : std::string("Unnamed");
  item.fields = std::move(fields);
  item.tags = std::move(tags);
  item.icon = std::move(icon);
  return item;
}

namespace {

// Names stay untranslated in these tables; ItemTemplate::fields passes them to translate when it
// builds the fields.
constexpr std::array<FieldStub, 3> kWebsite = {{
    {"Username", FieldType::Username}, {"Password", FieldType::Password}, {"URL", FieldType::Url}}};
constexpr std::array<FieldStub, 2> kComputer = {{{"Username", FieldType::Username}, {"Password", FieldType::Password}}};
constexpr std::array<FieldStub, 5> kCreditCard = {{{"Card Number", FieldType::Credit},
                                                    {"Card Owner", FieldType::Text},
                                                    {"Valid Until", FieldType::Month},
                                                    {"CVC", FieldType::Pin},
                                                    {"PIN", FieldType::Pin}}};
constexpr std::array<FieldStub, 4> kBankAccount = {{{"Account Owner", FieldType::Text},
                                                     {"IBAN", FieldType::Text},
                                                     {"BIC", FieldType::Text},
                                                     {"Card PIN", FieldType::Pin}}};
constexpr std::array<FieldStub, 2> kWifi = {{{"Name", FieldType::Text}, {"Password", FieldType::Password}}};
constexpr std::array<FieldStub, 7> kPassport = {{{"Full Name", FieldType::Text},
                                                 {"Passport Number", FieldType::Text},
                                                 {"Country", FieldType::Text},
                                                 {"Birthdate", FieldType::Date},
                                                 {"Birthplace", FieldType::Text},
                                                 {"Issued On", FieldType::Date},
                                                 {"Expires", FieldType::Date}}};
constexpr std::array<FieldStub, 1> kNote = {{{"Note", FieldType::Note}}};
constexpr std::array<FieldStub, 1> kAuthenticator = {{{"One-Time Password", FieldType::Totp}}};

// Document and Custom come without stubs, so fields() gives an empty list for them; the last
// member is true for Document alone. The size 10 also stands in the type ITEM_TEMPLATES returns,
// so a new entry means changing both.
const std::array<ItemTemplate, 10> kTemplates = {{
    {"Website / App", "web", kWebsite, false},
    {"Computer", "desktop", kComputer, false},
    {"Credit Card", "credit", kCreditCard, false},
    {"Bank Account", "bank", kBankAccount, false},
    {"WIFI Password", "wifi", kWifi, false},
    {"Passport", "passport", kPassport, false},
    {"Note", "note", kNote, false},
    {"Authenticator", "totp", kAuthenticator, false},
    {"Document", "attachment", {}, true},
    {"Custom", "custom", {}, false},
}};

}  // namespace

std::string ItemTemplate::name() const { return translate(label); }

std::vector<Field> ItemTemplate::fields() const {
  std::vector<Field> out;
  out.reserve(stubs.size());
  for (const auto& stub : stubs) out.emplace_back(stub.type, translate(stub.name));
  return out;
}

const std::array<ItemTemplate, 10>& ITEM_TEMPLATES() { return kTemplates; }

}  // namespace qv
