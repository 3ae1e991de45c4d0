#pragma once
// Machine-readable forms of what the commands print with --json.

#include <string>

#include "quorvane/app/app.hpp"
#include "quorvane/encoding/json.hpp"

namespace qv::cli {

/// An item: id, name, vault, tags, favorite, fields (values of concealed fields only when `reveal`),
/// attachments and the update time.
[[nodiscard]] Json itemJson(const App& app, const ItemInVault& found, bool reveal);
/// A list entry: id, name, vault and the first user name.
[[nodiscard]] Json itemSummaryJson(const App& app, const VaultItem& item, const std::string& vaultId);
/// A vault: id, name, organization, item count and whether it can be written.
[[nodiscard]] Json vaultJson(const App& app, const Vault& vault);
/// An organization member: e-mail, name, role, status, vaults and groups.
[[nodiscard]] Json memberJson(const Org& org, const OrgMember& member);
/// A group: name, members and vaults.
[[nodiscard]] Json groupJson(const Group& group);
/// An attachment's description without its key.
[[nodiscard]] Json attachmentJson(const AttachmentInfo& info);
/// The role's wire-independent name ("owner", "admin", "member").
[[nodiscard]] std::string roleName(OrgRole role);

}  // namespace qv::cli
