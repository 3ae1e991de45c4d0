// 1Password's 1pux export: a ZIP archive whose "export.data" entry lists accounts, their vaults and the
// vaults' items as JSON.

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
#include "quorvane/exchange/zip_archive.hpp"
#include "quorvane/model/field.hpp"
#include "quorvane/tools/otp_secret.hpp"

namespace qv {
namespace {

constexpr const char* kInvalid1Pux = "Failed to parse .1pux file.";

const Json::Object& emptyObject() {
  static const Json::Object empty;
  return empty;
}

const Json::Array& emptyArray() {
  static const Json::Array empty;
  return empty;
}

// An optional object member: absent or null reads as empty, any other non-object fails.
const Json::Object& objectAt(const Json::Object& parent, std::string_view key) {
  const Json* v = parent.find(key);
  return v == nullptr || v->isNull() ? emptyObject() : v->asObject();
}

// An optional list member: absent or null reads as empty, any other non-list fails.
const Json::Array& arrayAt(const Json::Object& parent, std::string_view key) {
  const Json* v = parent.find(key);
  return v == nullptr || v->isNull() ? emptyArray() : v->asArray();
}

// A text member; nothing when it is absent or not text.
std::optional<std::string> textAt(const Json::Object& parent, std::string_view key) {
  const Json* v = parent.find(key);
  if (v == nullptr || !v->isString()) return std::nullopt;
  return v->asString();
}

// A text member, or the fallback member when the first is missing or empty.
std::string textOr(const Json::Object& parent, std::string_view key, std::string_view fallback) {
  std::optional<std::string> first = textAt(parent, key);
  if (first && !first->empty()) return std::move(*first);
  return textAt(parent, fallback).value_or(std::string());
}

// A section field's value member as text: texts as they are, numbers as JavaScript writes them, an
// e-mail record by its address, anything else as its JSON text.
std::string valueText(const Json& value) {
  if (value.isString()) return value.asString();
  if (value.isNumber()) {
    std::string out;
    appendNumber(out, value.asNumber());
    return out;
  }
  if (const Json* address = value.find("email_address"); address != nullptr && address->isString())
    return address->asString();
  return marshal(value);
}

struct ValueMember {
  std::string_view key;
  FieldType type;
};

// The value members of a section field, in the order they are looked for.
constexpr ValueMember kValueMembers[] = {
    {"concealed", FieldType::Text},        {"reference", FieldType::Text}, {"string", FieldType::Text},
    {"email", FieldType::Email},           {"phone", FieldType::Phone},    {"url", FieldType::Url},
    {"totp", FieldType::Totp},             {"gender", FieldType::Text},    {"creditCardType", FieldType::Text},
    {"creditCardNumber", FieldType::Credit}, {"monthYear", FieldType::Month}, {"date", FieldType::Date},
};

Field sectionField(const Json::Object& field) {
  std::string name = textOr(field, "title", "id");
  const Json* value = field.find("value");
  if (value != nullptr && value->isObject()) {
    for (const auto& member : kValueMembers) {
      if (const Json* v = value->find(member.key)) return Field(member.type, std::move(name), valueText(*v));
    }
  }
  return Field(FieldType::Text, std::move(name), value == nullptr ? std::string("{}") : marshal(*value));
}

// A one-time-password field keeps only the secret of its address. A bare secret (no address at all)
// is kept as it is rather than lost; anything else is dropped.
std::optional<Field> otpField(Field field) {
  if (std::optional<std::string> secret = detail::queryParameter(field.value, "secret")) {
    if (secret->empty()) return std::nullopt;
    field.value = std::move(*secret);
    return field;
  }
  if (!parseUrl(field.value) && fieldDef(FieldType::Totp).matchPattern.test(field.value)) return field;
  return std::nullopt;
}

struct Login {
  std::string username;
  std::string password;
  std::vector<Field> extra;
};

Login loginFields(const Json::Array& fields) {
  Login login;
  for (const Json& entry : fields) {
    const Json::Object& field = entry.asObject();
    std::string value = textAt(field, "value").value_or(std::string());
    const std::string designation = textAt(field, "designation").value_or(std::string());
    if (designation == "username") {
      login.username = std::move(value);
      continue;
    }
    if (designation == "password") {
      login.password = std::move(value);
      continue;
    }
    const std::string fieldType = textAt(field, "fieldType").value_or(std::string());
    const std::string id = textAt(field, "id").value_or(std::string());
    // Buttons and checkboxes, and the ids a browser filled in, are page furniture, not data.
    if (fieldType == "I" || fieldType == "C" || id.find(";opid=__") != std::string::npos || value.empty()) continue;
    const FieldType type = fieldType == "E" ? FieldType::Email : fieldType == "U" ? FieldType::Url : FieldType::Text;
    login.extra.emplace_back(type, textOr(field, "name", "id"), std::move(value));
  }
  return login;
}

std::optional<VaultItem> parseItem(const Json::Object& item, const std::vector<std::string>& baseTags) {
  const Json::Object& details = objectAt(item, "details");
  const Json::Object& overview = objectAt(item, "overview");
  const Json::Array& loginList = arrayAt(details, "loginFields");
  // Documents (files without login fields) are not imported.
  if (details.contains("documentAttributes") && loginList.empty()) return std::nullopt;

  std::vector<std::string> tags = baseTags;
  for (const Json& tag : arrayAt(overview, "tags"))
    if (tag.isString()) tags.push_back(tag.asString());
  if (const Json* trashed = item.find("trashed"); trashed != nullptr && trashed->isBool() && trashed->asBool())
    tags.emplace_back("trashed");

  Login login = loginFields(loginList);
  for (const Json& section : arrayAt(details, "sections")) {
    for (const Json& field : arrayAt(section.asObject(), "fields")) login.extra.push_back(sectionField(field.asObject()));
  }

  std::vector<Field> fields;
  fields.emplace_back(FieldType::Username, translate("Username"), std::move(login.username));
  fields.emplace_back(FieldType::Password, translate("Password"), std::move(login.password));
  fields.emplace_back(FieldType::Url, translate("URL"), textAt(overview, "url").value_or(std::string()));
  std::string notes = textAt(details, "notesPlain").value_or(std::string());
  if (!notes.empty()) fields.emplace_back(FieldType::Note, translate("Notes"), std::move(notes));
  for (Field& field : login.extra) {
    if (field.knownType() == FieldType::Totp) {
      if (std::optional<Field> otp = otpField(std::move(field))) fields.push_back(std::move(*otp));
    } else {
      fields.push_back(std::move(field));
    }
  }
  return createVaultItem(textAt(overview, "title"), std::move(fields), std::move(tags));
}

std::vector<VaultItem> parseExport(const Json& data) {
  std::vector<VaultItem> items;
  const Json* accounts = data.find("accounts");
  if (accounts == nullptr) fail(ErrorCode::ENCODING_ERROR, "No accounts in export.data");
  for (const Json& accountEntry : accounts->asArray()) {
    const Json::Object& account = accountEntry.asObject();
    std::optional<std::string> accountName = textAt(objectAt(account, "attrs"), "name");
    for (const Json& vaultEntry : arrayAt(account, "vaults")) {
      const Json::Object& vault = vaultEntry.asObject();
      std::optional<std::string> vaultName = textAt(objectAt(vault, "attrs"), "name");
      std::vector<std::string> baseTags;
      if (accountName && !accountName->empty()) baseTags.push_back(*accountName);
      if (vaultName && !vaultName->empty()) baseTags.push_back(*vaultName);
      for (const Json& entry : arrayAt(vault, "items")) {
        const Json* item = entry.asObject().find("item");
        if (item == nullptr || item->isNull()) continue;
        if (std::optional<VaultItem> parsed = parseItem(item->asObject(), baseTags)) items.push_back(std::move(*parsed));
      }
    }
  }
  return items;
}

// The JSON of an entry (a leading byte-order mark is allowed).
Json entryJson(const SecretBytes& bytes) {
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return unmarshal(text);
}

// Wipes the parsed export (it holds every password in the clear) however parsing ends.
struct WipeOnExit {
  Json& value;
  ~WipeOnExit() { value.wipe(); }
};

}  // namespace

std::vector<VaultItem> as1Pux(BytesView data) {
  try {
    ZipReader archive(data, ONEPUX_MAX_UNCOMPRESSED);
    std::optional<SecretBytes> attributes = archive.read("export.attributes");
    std::optional<SecretBytes> content = archive.read("export.data");
    if (!attributes || !content) fail(ErrorCode::ENCODING_ERROR, "Not a 1pux archive");
    if (!entryJson(*attributes).isObject()) fail(ErrorCode::ENCODING_ERROR, "Malformed export.attributes");
    Json parsed = entryJson(*content);
    WipeOnExit wipe{parsed};
    content.reset();
    return parseExport(parsed);
  } catch (...) {
    throw Err(ErrorCode::INVALID_1PUX, kInvalid1Pux, std::current_exception());
  }
}

}  // namespace qv
