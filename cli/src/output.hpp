#pragma once
// What the commands print: texts from the vault or the server made safe for a terminal, and the
// machine-readable forms printed with --json.

#include <string>
#include <string_view>

#include "quorvane/app/app.hpp"
#include "quorvane/encoding/json.hpp"

namespace qv::cli {

/// A text from the vault or the server as it may reach a terminal: C0 controls, DEL, C1 controls, the
/// line and paragraph separators and the bidirectional embeddings, overrides and isolates become \u
/// escapes (\u001b), bytes that are not UTF-8 \xNN. With `body` (a note's text), tabs and line breaks
/// stay as they are; in a one-line cell they are escaped too.
[[nodiscard]] std::string printable(std::string_view text, bool body = false);
/// JSON text (valid UTF-8, as the JSON writer makes it) with the characters `printable` escapes that the
/// writer leaves as they are (DEL, C1 controls, separators, bidirectional controls) as \u escapes.
[[nodiscard]] std::string printableJson(std::string_view json);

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
