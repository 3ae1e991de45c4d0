// Bitwarden's unencrypted JSON export: {folders: [{id, name}], items: [{name, folderId, type, notes,
// login: {uris, username, password, totp}, card, identity, fields}]}.

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorvane/encoding/error.hpp"
#include "quorvane/encoding/json.hpp"
#include "quorvane/encoding/translate.hpp"
#include "quorvane/exchange/import.hpp"
#include "quorvane/model/field.hpp"
#include "quorvane/tools/otp_secret.hpp"

namespace qv {
namespace {

constexpr const char* kInvalidBitwarden = "Failed to parse Bitwarden .json file.";

// Bitwarden's item types that carry extra records.
constexpr double kCardType = 3;
constexpr double kIdentityType = 4;
// Custom field types read as something other than text: 1 (hidden) as a password, 3 as an address.
constexpr double kPasswordFieldType = 1;
constexpr double kUrlFieldType = 3;

// A value read as text: texts as they are, numbers and booleans as JavaScript writes them. Lists and
// objects are not values here.
std::string valueText(const Json& v) {
  if (v.isString()) return v.asString();
  if (v.isBool()) return v.asBool() ? "true" : "false";
  std::string out;
  appendNumber(out, v.asNumber());  // any other type fails here
  return out;
}

// A member read as text; nothing when absent or null.
std::optional<std::string> textAt(const Json& parent, std::string_view key) {
  const Json* v = parent.find(key);
  if (v == nullptr || v->isNull()) return std::nullopt;
  return valueText(*v);
}

// A member's text when it is present and not empty.
std::optional<std::string> presentText(const Json& parent, std::string_view key) {
  std::optional<std::string> text = textAt(parent, key);
  if (text && text->empty()) return std::nullopt;
  return text;
}

// An optional object member (absent or null reads as none); any other type fails.
const Json* objectAt(const Json& parent, std::string_view key) {
  const Json* v = parent.find(key);
  if (v == nullptr || v->isNull()) return nullptr;
  (void)v->asObject();
  return v;
}

// An optional list member (absent or null reads as empty); any other type fails.
const Json::Array& arrayAt(const Json& parent, std::string_view key) {
  static const Json::Array empty;
  const Json* v = parent.find(key);
  return v == nullptr || v->isNull() ? empty : v->asArray();
}

bool hasType(const Json& item, double type) {
  const Json* v = item.find("type");
  return v != nullptr && v->isNumber() && v->asNumber() == type;
}

// The name of the folder with that id; nothing when there is none.
std::optional<std::string> folderName(const Json::Array& folders, const std::optional<std::string>& id) {
  if (!id) return std::nullopt;
  for (const Json& folder : folders) {
    if (folder.isNull()) continue;
    if (textAt(folder, "id") == id) return textAt(folder, "name");
  }
  return std::nullopt;
}

// A one-time-password secret from an address when it has one; any other text is kept as it is.
std::string otpValue(std::string text) {
  std::optional<std::string> secret = detail::queryParameter(text, "secret");
  return secret && !secret->empty() ? std::move(*secret) : std::move(text);
}

void addCard(const Json& card, std::vector<Field>& fields) {
  if (auto number = presentText(card, "number")) fields.emplace_back(FieldType::Credit, translate("Card Number"), *number);
  if (auto owner = presentText(card, "cardholderName"))
    fields.emplace_back(FieldType::Text, translate("Card Owner"), *owner);
  if (auto year = presentText(card, "expYear")) {
    std::string month = presentText(card, "expMonth").value_or("01");
    // Months are exported without a leading zero; month fields read YYYY-MM.
    if (month.size() == 1) month.insert(month.begin(), '0');
    fields.emplace_back(FieldType::Month, translate("Valid Until"), *year + "-" + month);
  }
  if (auto code = presentText(card, "code")) fields.emplace_back(FieldType::Pin, translate("CVC"), *code);
}

void addIdentity(const Json& identity, std::vector<Field>& fields) {
  for (const auto& [name, value] : identity.asObject()) {
    if (value.isNull()) continue;
    fields.emplace_back(FieldType::Text, name, valueText(value));
  }
}

void addCustomFields(const Json::Array& custom, std::vector<Field>& fields) {
  for (const Json& field : custom) {
    if (field.isNull()) continue;
    const FieldType type = hasType(field, kUrlFieldType)        ? FieldType::Url
                           : hasType(field, kPasswordFieldType) ? FieldType::Password
                                                                : FieldType::Text;
    fields.emplace_back(type, textAt(field, "name").value_or(std::string()),
                        textAt(field, "value").value_or(std::string()));
  }
}

VaultItem parseItem(const Json& item, const Json::Array& folders, std::string_view fileTag) {
  std::vector<std::string> tags;
  if (!fileTag.empty()) tags.emplace_back(fileTag);
  if (auto folder = folderName(folders, textAt(item, "folderId")); folder && !folder->empty())
    tags.push_back(std::move(*folder));

  std::string username, password, url, totp;
  if (const Json* login = objectAt(item, "login")) {
    username = textAt(*login, "username").value_or(std::string());
    password = textAt(*login, "password").value_or(std::string());
    totp = textAt(*login, "totp").value_or(std::string());
    const Json::Array& uris = arrayAt(*login, "uris");
    if (!uris.empty() && !uris.front().isNull()) url = textAt(uris.front(), "uri").value_or(std::string());
  }
  std::string notes = textAt(item, "notes").value_or(std::string());

  std::vector<Field> fields;
  if (!username.empty()) fields.emplace_back(FieldType::Username, translate("Username"), std::move(username));
  if (!password.empty()) fields.emplace_back(FieldType::Password, translate("Password"), std::move(password));
  if (!url.empty()) fields.emplace_back(FieldType::Url, translate("URL"), std::move(url));
  if (!notes.empty()) fields.emplace_back(FieldType::Note, translate("Notes"), std::move(notes));
  if (!totp.empty()) fields.emplace_back(FieldType::Totp, translate("One-Time Password"), otpValue(std::move(totp)));
  if (hasType(item, kCardType)) {
    if (const Json* card = objectAt(item, "card")) addCard(*card, fields);
  }
  if (hasType(item, kIdentityType)) {
    if (const Json* identity = objectAt(item, "identity")) addIdentity(*identity, fields);
  }
  addCustomFields(arrayAt(item, "fields"), fields);
  return createVaultItem(textAt(item, "name"), std::move(fields), std::move(tags));
}

struct WipeOnExit {
  Json& value;
  ~WipeOnExit() { value.wipe(); }
};

}  // namespace

std::vector<VaultItem> asBitwarden(std::string_view text, std::string_view fileName) {
  try {
    Json data = unmarshal(text);
    WipeOnExit wipe{data};
    if (!data.isObject()) fail(ErrorCode::ENCODING_ERROR, "Not a JSON object");
    const Json* list = data.find("items");
    if (list == nullptr) fail(ErrorCode::ENCODING_ERROR, "No items");
    const Json::Array& folders = arrayAt(data, "folders");

    std::string fileTag(fileName);
    if (const std::size_t at = fileTag.find(".json"); at != std::string::npos) fileTag.erase(at, 5);

    std::vector<VaultItem> items;
    for (const Json& item : list->asArray()) {
      if (item.isNull() || item.asObject().empty()) continue;
      items.push_back(parseItem(item, folders, fileTag));
    }
    return items;
  } catch (...) {
    throw Err(ErrorCode::INVALID_BITWARDEN, kInvalidBitwarden, std::current_exception());
  }
}

}  // namespace qv
