/*
 * Prepares vault and server data for printing, along two paths. Plain text goes through printable,
 * which walks it one UTF-8 sequence at a time and escapes what could disturb a terminal.
 * Machine-readable output is built by the functions returning Json, which copy texts in unescaped;
 * printableJson works on the serialized text. Both paths share utf8Sequence, needsEscape and
 * appendEscape, so a character added to needsEscape changes both.
 */
#include "output.hpp"

namespace qv::cli {
namespace {

// The length of the well-formed UTF-8 sequence at the start of `text` and its code point; 0 when the
// first byte starts none (a stray continuation byte, an overlong form, a surrogate, a cut sequence).
std::size_t utf8Sequence(std::string_view text, char32_t& point) {
  // Index 0 is read unchecked, so `text` must not be empty; both callers loop only while text
  // remains.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char first = byte(0);
  std::size_t length = 0;
  char32_t min = 0;
  if (first < 0x80) {
    point = first;
    return 1;
  }
  // 0xC0 and 0xC1 could only start overlong forms, and 0xF5 and up only code points beyond
  // 0x10FFFF, so they have no branch.
  if (first >= 0xC2 && first <= 0xDF) {
    length = 2;
    point = first & 0x1F;
    min = 0x80;
  } else if (first >= 0xE0 && first <= 0xEF) {
    length = 3;
    point = first & 0x0F;
    min = 0x800;
  } else if (first >= 0xF0 && first <= 0xF4) {
    length = 4;
    point = first & 0x07;
    min = 0x10000;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: for C3 A9, 0x03 shifted left by 6 is 0xC0, and 0x29
    // added to it gives 0xE9.
    point = (point << 6) | (byte(i) & 0x3F);
  }
  // `min` catches overlong forms that the first byte lets through: E0 80 80 decodes to 0, below
  // 0x800. F4 90 80 80 gives 0x110000 and fails the upper limit.
  if (point < min || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return 0;
  return length;
}

// Characters that can move the cursor, change the terminal or reorder what is shown.
bool needsEscape(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

void appendEscape(std::string& out, char32_t c) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(c >> shift) & 0xF]);
}

Json assignmentsJson(const std::vector<VaultAssignment>& vaults) {
  Json list = Json::array();
  for (const VaultAssignment& vault : vaults) {
    Json entry = Json::object();
    entry["id"] = vault.id;
    entry["readonly"] = vault.readonly;
    list.push_back(std::move(entry));
  }
  return list;
}

Json stringsJson(const auto& texts) {
  Json list = Json::array();
  for (const auto& text : texts) list.push_back(Json(std::string(text)));
  return list;
}

std::string firstUsername(const VaultItem& item) {
  for (const Field& field : item.fields)
    if (field.knownType() == FieldType::Username) return field.value;
  return {};
}

}  // namespace

std::string printable(std::string_view text, bool body) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    char32_t c = 0;
    const std::size_t length = utf8Sequence(text, c);
    if (length == 0) {
      // Only one byte is consumed, so decoding resumes at the very next one: E2 followed by (
      // gives \xe2 and then a plain (.
      const auto b = static_cast<unsigned char>(text.front());
      out += "\\x";
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 0xF]);
      text.remove_prefix(1);
      continue;
    }
    if (needsEscape(c) && !(body && (c == '\n' || c == '\t')))
      appendEscape(out, c);
    else
      out.append(text.substr(0, length));
    text.remove_prefix(length);
  }
  return out;
}

std::string printableJson(std::string_view json) {
  std::string out;
  out.reserve(json.size());
  while (!json.empty()) {
    char32_t c = 0;
    const std::size_t length = utf8Sequence(json, c);
    if (length == 0) {  // not from the writer; passed on as it is
      out.push_back(json.front());
      json.remove_prefix(1);
      continue;
    }
    // Controls below 0x20 are already escaped by the writer (only inside strings, where these are too).
    if (c >= 0x7F && needsEscape(c))
      appendEscape(out, c);
    else
      out.append(json.substr(0, length));
    json.remove_prefix(length);
  }
  return out;
}

std::string roleName(OrgRole role) {
  switch (role) {
    case OrgRole::Owner: return "owner";
    case OrgRole::Admin: return "admin";
    default: return "member";
  }
}

// Built field by field, so whatever else AttachmentInfo holds stays out of the output until it is
// added here by name.
Json attachmentJson(const AttachmentInfo& info) {
  Json entry = Json::object();
  entry["id"] = info.id;
  entry["name"] = info.name;
  entry["type"] = info.type;
  entry["size"] = info.size;
  return entry;
}

Json itemSummaryJson(const App& app, const VaultItem& item, const std::string& vaultId) {
  Json entry = Json::object();
  entry["id"] = item.id;
  entry["name"] = item.name;
  entry["vault"] = vaultId;
  const Vault* vault = app.getVault(vaultId);
  // A vault id that is not in the state leaves the name empty instead of failing.
  entry["vaultName"] = vault ? vault->label() : std::string();
  entry["username"] = firstUsername(item);
  entry["tags"] = stringsJson(item.tags);
  return entry;
}

Json itemJson(const App& app, const ItemInVault& found, bool reveal) {
  Json entry = itemSummaryJson(app, found.item, found.vaultId);
  const VaultItem& item = found.item;
  entry.asObject().erase("username");
  entry["favorite"] = app.state().account && app.state().account->favorites.contains(item.id);
  Json fields = Json::array();
  for (const Field& field : item.fields) {
    Json f = Json::object();
    f["name"] = field.name;
    f["type"] = field.type;
    // An empty concealed field has nothing to hide.
    const bool masked = field.def().mask && !reveal && !field.value.empty();
    // null tells a hidden value from an empty one: without `reveal`, a concealed "abc" gives null
    // plus `masked`, while an empty one gives "" and no `masked` key.
    f["value"] = masked ? Json(nullptr) : Json(field.value);
    if (masked) f["masked"] = true;
    fields.push_back(std::move(f));
  }
  entry["fields"] = std::move(fields);
  Json attachments = Json::array();
  for (const AttachmentInfo& info : item.attachments) attachments.push_back(attachmentJson(info));
  entry["attachments"] = std::move(attachments);
  entry["updated"] = item.updated.toISOString();
  return entry;
}

Json vaultJson(const App& app, const Vault& vault) {
  Json entry = Json::object();
  entry["id"] = vault.id;
  entry["name"] = vault.label();
  entry["org"] = vault.org ? Json(vault.org->id) : Json(nullptr);
  entry["items"] = vault.items.size();
  entry["writable"] = app.isEditable(vault);
  if (vault.error) entry["error"] = vault.error->message();
  return entry;
}

Json memberJson(const Org& org, const OrgMember& member) {
  Json entry = Json::object();
  entry["email"] = member.email;
  entry["name"] = member.name;
  entry["role"] = roleName(member.role);
  entry["status"] = std::string(toWire(member.status));
  entry["vaults"] = assignmentsJson(member.vaults);
  Json groups = Json::array();
  // Membership is looked up in the groups, by comparing e-mail addresses across the whole
  // organization.
  for (const Group& group : org.groups)
    for (const GroupMember& m : group.members)
      if (m.email == member.email) groups.push_back(Json(group.name));
  entry["groups"] = std::move(groups);
  return entry;
}

Json groupJson(const Group& group) {
  Json entry = Json::object();
  entry["name"] = group.name;
  Json members = Json::array();
  for (const GroupMember& member : group.members) members.push_back(Json(member.email));
  entry["members"] = std::move(members);
  entry["vaults"] = assignmentsJson(group.vaults);
  return entry;
}

}  // namespace qv::cli
