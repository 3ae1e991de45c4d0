#include "output.hpp"

namespace qv::cli {
namespace {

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

std::string roleName(OrgRole role) {
  switch (role) {
    case OrgRole::Owner: return "owner";
    case OrgRole::Admin: return "admin";
    default: return "member";
  }
}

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
    const bool masked = field.def().mask && !reveal;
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
