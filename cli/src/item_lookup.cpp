#include "item_lookup.hpp"

#include <vector>

#include "quorvane/encoding/text.hpp"

namespace qv::cli {

const Vault& findVault(const App& app, const std::string& query) {
  if (query.empty()) {
    if (const Vault* main = app.mainVault()) return *main;
    throw Failure("The account has no private vault yet; run: quorvane-cli sync");
  }
  if (const Vault* byId = app.getVault(query)) return *byId;
  const std::string wanted = toLowerCase(query);
  std::vector<const Vault*> matches;
  for (const Vault& vault : app.state().vaults)
    if (toLowerCase(vault.name) == wanted || toLowerCase(vault.label()) == wanted) matches.push_back(&vault);
  if (matches.size() == 1) return *matches.front();
  if (matches.empty()) throw Failure("No vault named \"" + query + "\".");
  throw Failure("Several vaults are named \"" + query + "\"; use the vault's id.");
}

ItemInVault findItem(const App& app, const std::string& query) {
  if (auto exact = app.getItem(query)) return *exact;
  const std::string wanted = toLowerCase(query);
  std::vector<ItemInVault> matches;
  for (const Vault& vault : app.state().vaults) {
    for (const VaultItem& item : vault.items) {
      const bool prefix = query.size() >= 4 && item.id.rfind(query, 0) == 0;
      if (prefix || toLowerCase(item.name) == wanted) matches.push_back(ItemInVault{item, vault.id});
    }
  }
  if (matches.size() == 1) return matches.front();
  if (matches.empty()) throw Failure("No item matches \"" + query + "\".");
  std::string list;
  for (const auto& m : matches) list += "\n  " + m.item.id + "  " + m.item.name;
  throw Failure("Several items match \"" + query + "\"; use an id:" + list);
}

const Org& findOrg(App& app, const std::string& query) {
  if (const Org* byId = app.getOrg(query)) return *byId;
  const Org* match = nullptr;
  for (const Org& org : app.orgs()) {
    if (toLowerCase(org.name) != toLowerCase(query)) continue;
    if (match != nullptr) throw Failure("Several organizations are named \"" + query + "\"; use the id.");
    match = &org;
  }
  if (match == nullptr) throw Failure("No organization named \"" + query + "\".");
  return *match;
}

}  // namespace qv::cli
