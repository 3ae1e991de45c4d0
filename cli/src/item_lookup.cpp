/*
 * Turns the text a user typed into one vault, item or organization, or fails with a message that
 * says how to be more exact. Each search tries the id first, so an id wins over another entry that
 * happens to have it as its name. Names are compared afterwards, and a tie is an error rather than
 * a silent choice, since the caller may go on to change or delete what was found.
 */
#include "item_lookup.hpp"

#include <vector>

#include "output.hpp"
#include "quorvane/encoding/text.hpp"

namespace qv::cli {

const Vault& findVault(const App& app, const std::string& query) {
  if (query.empty()) {
    if (const Vault* main = app.mainVault()) return *main;
    throw Failure("The account has no private vault yet; run: quorvane-cli sync");
  }
  if (const Vault* byId = app.getVault(query)) return *byId;
  // A vault can be found by its stored name or by its label. The two tests are joined, so a vault
  // matching both is counted once and does not look ambiguous.
  const std::string wanted = toLowerCase(query);
  std::vector<const Vault*> matches;
  for (const Vault& vault : app.state().vaults)
    if (toLowerCase(vault.name) == wanted || toLowerCase(vault.label()) == wanted) matches.push_back(&vault);
  if (matches.size() == 1) return *matches.front();
  if (matches.empty()) throw Failure("No vault named \"" + printable(query) + "\" (see: quorvane-cli vaults).");
  throw Failure("Several vaults are named \"" + printable(query) + "\"; use the vault's id (see: quorvane-cli vaults).");
}

ItemInVault findItem(const App& app, const std::string& query) {
  if (auto exact = app.getItem(query)) return *exact;
  // An empty text is contained in every name, so without this line it would match all items as a
  // partial match.
  if (query.empty()) throw Failure("No item is named \"\".");
  // The best kind of match wins: the exact name, the same name in another case, then an id prefix or
  // a part of the name.
  const std::string wanted = toLowerCase(query);
  // Each item lands in at most one list. With items "Mail", "mail" and "Gmail", the query "mail"
  // picks the second, "MAIL" finds the first two and fails, and "gma" finds "Gmail".
  std::vector<ItemInVault> exact, sameName, partial;
  for (const Vault& vault : app.state().vaults) {
    for (const VaultItem& item : vault.items) {
      if (item.name == query) {
        exact.push_back(ItemInVault{item, vault.id});
        continue;
      }
      const std::string name = toLowerCase(item.name);
      // The id prefix is compared in its own case, the name part in lower case. Below 4 characters
      // only names are searched, as short prefixes would fit many ids by chance.
      if (name == wanted) sameName.push_back(ItemInVault{item, vault.id});
      else if ((query.size() >= 4 && item.id.rfind(query, 0) == 0) || name.find(wanted) != std::string::npos)
        partial.push_back(ItemInVault{item, vault.id});
    }
  }
  // Only the best non-empty list counts: several exact matches are a failure even if a weaker list
  // holds just one.
  const std::vector<ItemInVault>& matches = !exact.empty() ? exact : !sameName.empty() ? sameName : partial;
  if (matches.size() == 1) return matches.front();
  if (matches.empty())
    throw Failure("No item matches \"" + printable(query) + "\" (see: quorvane-cli list --search TEXT).");
  std::string list;
  for (const ItemInVault& m : matches) {
    // The vault's id stands in for its label if the vault cannot be found.
    const Vault* vault = app.getVault(m.vaultId);
    list += "\n  " + printable(m.item.name) + "  [" + printable(vault ? vault->label() : m.vaultId) + "]  " + m.item.id;
  }
  throw Failure(std::to_string(matches.size()) + " items match \"" + printable(query) +
                "\"; name one by its id (or a longer part of its name):" + list);
}

const Org& findOrg(App& app, const std::string& query) {
  if (const Org* byId = app.getOrg(query)) return *byId;
  const Org* match = nullptr;
  for (const Org& org : app.orgs()) {
    if (toLowerCase(org.name) != toLowerCase(query)) continue;
    // A second match ends the search at once, since the name can no longer decide.
    if (match != nullptr) throw Failure("Several organizations are named \"" + printable(query) + "\"; use the id (see: quorvane-cli org list).");
    match = &org;
  }
  if (match == nullptr) throw Failure("No organization named \"" + printable(query) + "\" (see: quorvane-cli org list).");
  return *match;
}

}  // namespace qv::cli
