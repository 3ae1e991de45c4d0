#pragma once
// Finding the vault, item or organization a command names: by id, id prefix or name.

#include <string>

#include "quorvane/app/app.hpp"

namespace qv::cli {

/// The vault named by id or (case-insensitive) name; the main vault for an empty text.
[[nodiscard]] const Vault& findVault(const App& app, const std::string& query);
/// The item named by id, else by exact name, else by name in any case, else by an id prefix of at least
/// 4 characters or a part of its name (in any case); a failure listing the candidates (name, vault,
/// id) when the best kind of match finds several, and one saying so when none matches.
[[nodiscard]] ItemInVault findItem(const App& app, const std::string& query);
/// The organization named by id or (case-insensitive) name; a failure when none or several match.
[[nodiscard]] const Org& findOrg(App& app, const std::string& query);

}  // namespace qv::cli
