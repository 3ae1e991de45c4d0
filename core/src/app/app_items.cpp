// The App's item operations: edits go to the local vault at once, are stored re-encrypted, and reach the
// server with the vault's next synchronisation. Also tags, URL matching, permissions, shared vaults and
// attachments.

#include <algorithm>
#include <map>
#include <set>

#include "app_support.hpp"
#include "item_index.hpp"
#include "quorvane/app/app.hpp"
#include "quorvane/crypto/util.hpp"
#include "quorvane/encoding/text.hpp"
#include "quorvane/tools/url.hpp"

namespace qv {

std::vector<std::string> getHostnameVariants(std::string_view host) {
  std::vector<std::string> parts;
  for (std::size_t start = 0;;) {
    const std::size_t dot = host.find('.', start);
    parts.emplace_back(
        host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  const std::string whole(host);
  // Hosts of one or two labels return early: "example.com" gives itself and "*.example.com". The
  // loop below reads the last two labels and needs at least that many.
  if (parts.size() <= 2) return {whole, "*." + whole};
  std::vector<std::string> variants{whole};
  std::string name = parts[parts.size() - 2] + "." + parts.back();
  variants.push_back("*." + name);
  // Adds one label at a time leftwards, from the third label from the right to the first. The test
  // decrements i before the body uses it, so three labels start at index 0 and run once.
  for (std::size_t i = parts.size() - 2; i-- > 0;) {
    name = parts[i] + "." + name;
    variants.push_back("*." + name);
  }
  if (whole.starts_with("www."))
    variants.push_back(whole.substr(4));
  else
    variants.push_back("www." + whole);
  return variants;
}

// Walks the vaults in state order and stops at the first hit, so an id held by two vaults resolves
// to the earlier one.
std::optional<ItemInVault> App::getItem(std::string_view id) const {
  for (const Vault& vault : state_.vaults)
    if (const VaultItem* item = vault.items.get(id)) return ItemInVault{*item, vault.id};
  return std::nullopt;
}

// Builds the item, stamps the current account on it if there is one, and lets addItems do the
// checks, the commit and the synchronisation. The list holds a copy because addItems consumes what
// it is given, while the item built here is returned.
Task<VaultItem> App::createItem(std::string name, std::string vaultId, std::vector<Field> fields,
                                std::vector<std::string> tags, std::optional<std::string> icon) {
  VaultItem item = createVaultItem(std::move(name), std::move(fields), std::move(tags), std::move(icon));
  if (state_.account) item.updatedBy = state_.account->id;
  std::vector<VaultItem> items{item};
  co_await addItems(std::move(items), std::move(vaultId));
  co_return item;
}

// Throws MISSING_ACCESS instead of returning a flag, so callers place it before their first change
// to keep a refusal free of side effects.
void App::requireWritable(const Vault& vault) const {
  if (!hasWritePermissions(vault))
    fail(ErrorCode::MISSING_ACCESS,
         "You don't have write permissions for the vault \"" + vault.label() + "\".");
}

// Checks that the vault exists, is writable and is unlocked before the first item is moved, so
// these failures leave the vault as it was. With keepStoredDates the items go through store
// instead of update. The call returns once the local commit is done; the synchronisation runs on
// in the background.
Task<void> App::addItems(std::vector<VaultItem> items, std::string vaultId, bool keepStoredDates) {
  const Vault* current = getVault(vaultId);
  if (current == nullptr) fail(ErrorCode::NOT_FOUND, "Vault not found.");
  requireWritable(*current);
  // The items are taken over, not copied, into the state's vault where it is, and committed there: an
  // import may bring a hundred thousand, and a copy of the vault would hold every item twice.
  Vault* vault = findVault(vaultId);
  if (vault->locked()) fail(ErrorCode::ENCRYPTION_FAILED, "No encryption key provided!");
  // One time is taken for the whole batch, so items added together share it.
  const Timestamp now = Timestamp::now();
  for (VaultItem& item : items) {
    if (keepStoredDates) vault->items.store(std::move(item), now);
    else vault->items.update(std::move(item), now);
  }
  // Swapping with an empty vector frees the buffer of moved-from items before the commit; clear()
  // would keep its capacity allocated.
  std::vector<VaultItem>().swap(items);
  co_await commitInPlace(vaultId);
  // The app pointer and the id are parameters, not captures: a coroutine's parameters live in its
  // frame, while captures would live in the lambda object, which is gone once this statement ends.
  runInBackground([](App* app, std::string id) -> Task<void> {
    co_await app->syncVaultQuietly(std::move(id));
  }(this, vaultId));
}

// Applies the change to a copy, records history by comparing it with the item as found, then
// replaces the item in the vault. A throwing change function therefore leaves the vault untouched.
// Permission is checked before the function runs.
Task<void> App::updateItem(std::string itemId, std::function<void(VaultItem&)> changes, bool save,
                           bool sync) {
  const std::optional<ItemInVault> found = getItem(itemId);
  if (!found) fail(ErrorCode::NOT_FOUND, "Item not found.");
  requireWritable(*getVault(found->vaultId));
  VaultItem updated = found->item;
  changes(updated);
  // The id is put back after the change function, so the update lands on the item that was looked
  // up whatever the function did to it.
  updated.id = found->item.id;
  if (state_.account) updated.updatedBy = state_.account->id;
  if (changesHistory(found->item, updated)) recordHistory(found->item, updated);
  Vault* vault = findVault(found->vaultId);
  vault->items.update(std::move(updated));
  // Without save the change stays in memory and sync is not looked at either. retag relies on this
  // to alter many items and store each vault once.
  if (!save) co_return;
  co_await commitInPlace(found->vaultId);
  if (sync) co_await syncVaultQuietly(found->vaultId);
}

// Groups the ids by vault so that each vault is saved once, however many of its items go. Ids that
// match no item are skipped. The attachments of the items are collected in the same pass, because
// the items are needed to know them.
Task<void> App::deleteItems(std::vector<std::string> itemIds) {
  std::map<std::string, std::vector<std::string>> byVault;
  std::vector<AttachmentInfo> attachments;
  // Every vault is checked before anything is deleted: a refusal leaves all items where they were.
  for (const std::string& id : itemIds) {
    const std::optional<ItemInVault> found = getItem(id);
    if (!found) continue;
    requireWritable(*getVault(found->vaultId));
    byVault[found->vaultId].push_back(id);
    attachments.insert(attachments.end(), found->item.attachments.begin(), found->item.attachments.end());
  }
  // Attachment deletions and vault saves are gathered in one list and awaited together at the end.
  // An attachment the server no longer knows counts as deleted; another error is rethrown out of
  // its task.
  std::vector<Task<void>> work;
  for (const AttachmentInfo& info : attachments) {
    work.push_back([](App* app, AttachmentInfo attachment) -> Task<void> {
      try {
        co_await app->api().deleteAttachment(DeleteAttachmentParams(attachment));
      } catch (const Err& e) {
        if (!e.is(ErrorCode::NOT_FOUND)) throw;  // already gone
      }
    }(this, info));
  }
  for (auto& [vaultId, ids] : byVault) {
    work.push_back([](App* app, std::string id, std::vector<std::string> removed) -> Task<void> {
      const Vault* current = app->getVault(id);
      // The vault is looked up again inside the task because the state may have changed since the
      // ids were grouped; if the vault is gone there is nothing left to remove.
      if (current == nullptr) co_return;
      // The items are removed from a clone, and saveVault is given that clone, so the vault in the
      // state is not edited in place here.
      Vault vault = clone(*current);
      for (const std::string& itemId : removed) vault.items.removeId(itemId);
      co_await app->saveVault(std::move(vault));
      app->runInBackground(
          [](App* a, std::string v) -> Task<void> { co_await a->syncVaultQuietly(std::move(v)); }(app, id));
    }(this, vaultId, ids));
  }
  co_await detail::all(executor_, std::move(work));
}

// A move is an add followed by a delete. If addItems throws, the originals have not been touched.
// Ids without an item are skipped, so the result can be shorter than the input.
Task<std::vector<VaultItem>> App::moveItems(std::vector<std::string> itemIds, std::string targetVaultId) {
  // Both ends are checked first: a copy the target vault would refuse at upload, while the originals'
  // deletion went through, would lose the items.
  const Vault* target = getVault(targetVaultId);
  if (target == nullptr) fail(ErrorCode::NOT_FOUND, "Vault not found.");
  requireWritable(*target);
  std::vector<VaultItem> copies;
  for (const std::string& id : itemIds) {
    const std::optional<ItemInVault> found = getItem(id);
    if (!found) continue;
    requireWritable(*getVault(found->vaultId));
    // One item with attachments stops the whole move, and since nothing has been written at this
    // point the other items stay in place as well.
    if (!found->item.attachments.empty()) throw Failure("Items with attachments cannot be moved!");
    VaultItem copy = found->item;
    // The copy needs its own id: deleteItems finds items by id through getItem, which returns the
    // first vault holding it, and with a shared id that could be the target vault's copy.
    copy.id = uuid();
    copies.push_back(std::move(copy));
  }
  // The list is passed by copy because addItems empties the one it receives and the copies are
  // returned below.
  co_await addItems(copies, std::move(targetVaultId));
  co_await deleteItems(std::move(itemIds));
  co_return copies;
}

// The change is handed over as a function on an Account, and the secrets are committed inside it,
// so updateAccount continues with an account whose committed data already includes the new
// favourite.
Task<void> App::toggleFavorite(std::string itemId, bool favorite) {
  std::function<Task<void>(Account&)> change = [itemId, favorite](Account& account) -> Task<void> {
    account.toggleFavorite(itemId, favorite);
    co_await account.commitSecretsAsync();
  };
  co_await updateAccount(std::move(change));
}

// Sets the time of use that count and queryItemRefs compare with the recent limit.
void App::updateLastUsed(std::string_view itemId) {
  state_.lastUsed.set(std::string(itemId), Timestamp::now());
  publish();
}

// Computes the counts in a single pass over the items. One item can raise several counters, but
// each of them at most once: five audit results still add one to report.
ItemCounts App::count() const {
  ItemCounts counts;
  // The limit is in days and is converted to milliseconds: a limit of 3 reaches back 259,200,000
  // ms. The comparison below is strict, so an item used exactly at the cut-off is not recent.
  const std::int64_t recentSince =
      Timestamp::now().millis() -
      static_cast<std::int64_t>(state_.settings.recentLimit * 24 * 60 * 60 * 1000);
  for (const Vault& vault : state_.vaults) {
    for (const VaultItem& item : vault.items) {
      ++counts.total;
      if (state_.account && state_.account->favorites.contains(item.id)) ++counts.favorites;
      if (!item.attachments.empty()) ++counts.attachments;
      if (const Timestamp* used = state_.lastUsed.find(item.id); used && used->millis() > recentSince)
        ++counts.recent;
      if (!item.auditResults.empty()) ++counts.report;
    }
  }
  // The host count is filled in only when the context holds the browser's URL as a string;
  // otherwise it keeps its initial value.
  if (const Json* url = getPath(state_.context, "browser.url"); url && url->isString())
    counts.currentHost = itemRefsForUrl(url->asString()).size();
  return counts;
}

// Lists the account's own tags first, in the account's order, then tags found only on items, most
// used first. If the account lists "work" and items carry "home" three times and "work" once, the
// result is "work" with 1, then "home" with 3. Account tags that no item carries stay in the list
// with zero counts.
std::vector<TagCount> App::tags() const {
  // Names in order of first appearance with their counts.
  std::vector<std::string> order;
  // The first number counts the uses of the tag, the second those in vaults that are not editable.
  std::map<std::string, std::pair<std::size_t, std::size_t>> counted;
  for (const Vault& vault : state_.vaults) {
    const bool readonly = !isEditable(vault);
    for (const VaultItem& item : vault.items) {
      for (const std::string& tag : item.tags) {
        auto [it, inserted] = counted.try_emplace(tag, 0, 0);
        if (inserted) order.push_back(tag);
        ++it->second.first;
        if (readonly) ++it->second.second;
      }
    }
  }
  // A stable sort keeps tags with equal counts in their order of first appearance.
  std::stable_sort(order.begin(), order.end(), [&](const std::string& a, const std::string& b) {
    return counted[a].first > counted[b].first;
  });
  std::vector<TagCount> out;
  // Without an account the result is empty, even if items carry tags.
  if (!state_.account) return out;
  for (const TagInfo& info : state_.account->tags) out.push_back(TagCount{info, 0, 0});
  for (const std::string& name : order) {
    auto it = std::find_if(out.begin(), out.end(), [&](const TagCount& t) { return t.info.name == name; });
    if (it == out.end()) {
      out.push_back(TagCount{TagInfo{name, std::nullopt, std::nullopt}, 0, 0});
      it = std::prev(out.end());
    }
    it->count = counted[name].first;
    it->readonly = counted[name].second;
  }
  return out;
}

// A name that tags() does not list gives an entry with zero counts rather than an error. Each call
// recounts the items, so repeated lookups are better served by one call to tags().
TagCount App::getTagInfo(std::string_view name) const {
  for (TagCount& tag : tags())
    if (tag.info.name == name) return tag;
  return TagCount{TagInfo{std::string(name), std::nullopt, std::nullopt}, 0, 0};
}

Task<void> App::retag(std::string name, std::optional<std::string> replacement) {
  // Every editable item carrying the tag changes in memory first; then each touched vault is stored and
  // synchronised once.
  std::vector<std::pair<std::string, std::vector<std::string>>> carrying;
  // The ids are gathered before anything changes, because updateItem alters the very item
  // collections this loop walks.
  for (const Vault& vault : state_.vaults) {
    if (!isEditable(vault)) continue;
    std::vector<std::string> ids;
    for (const VaultItem& item : vault.items)
      if (std::find(item.tags.begin(), item.tags.end(), name) != item.tags.end()) ids.push_back(item.id);
    if (!ids.empty()) carrying.emplace_back(vault.id, std::move(ids));
  }
  for (const auto& [vaultId, ids] : carrying) {
    for (const std::string& id : ids) {
      std::function<void(VaultItem&)> change = [&](VaultItem& item) {
        std::erase(item.tags, name);
        if (replacement) item.tags.push_back(*replacement);
      };
      co_await updateItem(id, std::move(change), false, false);
    }
  }
  for (const auto& [vaultId, ids] : carrying) {
    // The awaits in this loop give other work a chance to change the state, so each vault is
    // looked up by id again and skipped if it is gone.
    if (const Vault* vault = getVault(vaultId)) {
      Vault copy = clone(*vault);
      co_await saveVault(std::move(copy));
      co_await syncVaultQuietly(vaultId);
    }
  }
  // The account's own tag list follows after the vaults. A rename changes the name in the existing
  // entry, which keeps its position and other properties; a deletion removes the entry.
  std::function<Task<void>(Account&)> record = [name, replacement](Account& account) -> Task<void> {
    if (replacement) {
      for (TagInfo& tag : account.tags) {
        if (tag.name == name) {
          tag.name = *replacement;
          break;
        }
      }
    } else {
      std::erase_if(account.tags, [&](const TagInfo& tag) { return tag.name == name; });
    }
    co_await account.commitSecretsAsync();
  };
  co_await updateAccount(std::move(record));
}

Task<void> App::renameTag(std::string oldName, std::string newName) {
  return retag(std::move(oldName), std::move(newName));
}

Task<void> App::deleteTag(std::string name) {
  return retag(std::move(name), std::nullopt);
}

// A URL that cannot be parsed gives an empty result, not an error.
std::vector<ItemInVault> App::getItemsForUrl(std::string_view url) const {
  const std::optional<Url> parsed = parseUrl(url);
  if (!parsed) return {};
  return getItemsForHost(parsed->host());
}

std::vector<ItemInVault> App::getItemsForHost(std::string_view host) const {
  std::vector<ItemInVault> out;
  for (const ItemRef& ref : itemRefsForHost(host)) out.push_back(ItemInVault{*ref.item, ref.vault->id});
  return out;
}

std::vector<ItemRef> App::itemRefsForUrl(std::string_view url) const {
  const std::optional<Url> parsed = parseUrl(url);
  if (!parsed) return {};
  return itemRefsForHost(parsed->host());
}

// Returns pointers into the state's vaults, which hold only as long as those vaults and their
// items are not changed. Callers that keep results should use getItemsForHost, which names the
// vault by id.
std::vector<ItemRef> App::itemRefsForHost(std::string_view host) const {
  const std::vector<std::string> variants = getHostnameVariants(host);
  std::vector<ItemRef> out;
  for (const Vault& vault : state_.vaults) {
    for (const VaultItem& item : vault.items) {
      // any_of lists an item once even if several of its URL fields match. The comparison is for
      // equality with one of the variants: for "mail.example.com" a stored host "*.example.com"
      // matches, a stored "example.com" does not.
      const bool matches = std::any_of(item.fields.begin(), item.fields.end(), [&](const Field& field) {
        if (field.type != "url") return false;
        const std::string stored = storedHostOf(field.value);
        return std::find(variants.begin(), variants.end(), stored) != variants.end();
      });
      if (matches) out.push_back(ItemRef{&item, &vault});
    }
  }
  return out;
}

// Adds up the index's matches for each variant without removing overlaps, so the number is a
// measure of matches and need not equal the number of items that itemRefsForHost returns.
std::size_t App::fuzzyMatchHost(std::string_view host) const {
  std::size_t total = 0;
  for (const std::string& variant : getHostnameVariants(host)) total += state_.index.matchHost(variant);
  return total;
}

std::size_t App::matchUrl(std::string_view url) const {
  const std::optional<Url> parsed = parseUrl(url);
  return parsed ? fuzzyMatchHost(parsed->host()) : 0;
}

bool App::isMainVault(const Vault& vault) const {
  return state_.account && vault.id == state_.account->mainVault.id;
}

// A vault without an organization is writable. For an organization's vault the answer is no unless
// the organization is in the state, an account is present and the organization grants that account
// write access.
bool App::hasWritePermissions(const Vault& vault) const {
  if (!vault.org) return true;
  const Org* org = getOrg(vault.org->id);
  return org != nullptr && state_.account && org->canWrite(vault.id, *state_.account);
}

// Creates the vault on the server, then assigns members and groups through updateOrg, then
// synchronises. An empty selection is refused before the first request, so no vault is created
// that nobody was assigned to. The returned vault is the server's answer to the creation, from
// before the assignments.
Task<Vault> App::createVault(std::string name, std::string orgId, std::vector<MemberSelection> members,
                             std::vector<GroupSelection> groups) {
  if (members.empty() && groups.empty()) throw Failure("You have to assign at least one member or group!");
  const Org* org = getOrg(orgId);
  if (org == nullptr) fail(ErrorCode::NOT_FOUND, "Organization not found.");
  Vault draft;
  draft.name = std::move(name);
  draft.org = org->info();
  const Vault created = co_await api_.createVault(draft);
  (void)co_await fetchOrg(orgId);
  // The list is shared because the function is moved into updateOrg, while the messages are read
  // here afterwards.
  auto skipped = std::make_shared<std::vector<std::string>>();
  const std::string vaultId = created.id;
  std::function<Task<void>(Org&)> assign = [vaultId, members, groups, skipped](Org& target) -> Task<void> {
    // updateOrg may run this function again after a revision conflict; without clearing, each
    // retry would repeat the messages of the one before.
    skipped->clear();
    for (const GroupSelection& selection : groups) {
      auto it = std::find_if(target.groups.begin(), target.groups.end(),
                             [&](const Group& g) { return g.name == selection.name; });
      if (it == target.groups.end())
        skipped->push_back("Group not found: " + selection.name);
      else
        it->vaults.push_back(VaultAssignment{vaultId, selection.readonly});
    }
    for (const MemberSelection& selection : members) {
      OrgMember* member = target.getMember(selection.email);
      if (member == nullptr)
        skipped->push_back("Member not found: " + selection.email);
      else
        member->vaults.push_back(VaultAssignment{vaultId, selection.readonly});
    }
    co_return;
  };
  (void)co_await updateOrg(orgId, std::move(assign));
  // Groups and members that were not found do not undo the vault, which already exists on the
  // server. Each is reported as a failure of its own.
  for (const std::string& message : *skipped) reportFailure(std::make_exception_ptr(Failure(message)));
  co_await synchronize();
  co_return created;
}

Task<void> App::deleteVault(std::string id) {
  co_await api_.deleteVault(id);
  co_await synchronize();
}

// Returns as soon as the file data is prepared; the upload goes on in the background and is
// followed through uploadProgress. The attachment object is shared with that task, so its id is
// set only once the server has answered.
Task<std::shared_ptr<Attachment>> App::createAttachment(std::string itemId, SecretBytes data,
                                                        std::string name, std::string type) {
  const std::optional<ItemInVault> found = getItem(itemId);
  if (!found) fail(ErrorCode::NOT_FOUND, "Item not found.");
  auto attachment = std::make_shared<Attachment>();
  attachment->vault = found->vaultId;
  co_await attachment->fromFileAsync(std::move(data), std::move(name), std::move(type));
  // The progress object has to exist before the task starts, because the task reads it and the
  // caller gets it with the returned attachment.
  attachment->uploadProgress = std::make_shared<RequestProgress>();
  runInBackground([](App* app, std::string item, std::shared_ptr<Attachment> upload) -> Task<void> {
    auto progress = upload->uploadProgress;
    try {
      upload->id = co_await app->api().createAttachment(*upload, progress);
    } catch (const Err& e) {
      progress->setError(e);
      co_return;
    }
    // The info is taken after the upload so that it carries the id just assigned.
    const AttachmentInfo info = upload->info();
    std::function<void(VaultItem&)> attach = [info](VaultItem& target) {
      target.attachments.push_back(info);
    };
    // The failure is kept in a variable because co_await is not allowed inside a catch handler,
    // and the clean-up below has to wait for the server.
    std::optional<Err> attachFailure;
    try {
      co_await app->updateItem(item, std::move(attach));
    } catch (...) {
      attachFailure = Err::from(std::current_exception());
    }
    if (attachFailure) {
      // No item lists the upload: it is removed again (as well as that goes) and the transfer fails.
      try {
        co_await app->api().deleteAttachment(DeleteAttachmentParams(info));
      } catch (...) {
      }
      // The progress gets the error from updating the item, not one from the clean-up, as the
      // former is why the transfer failed.
      progress->setError(*attachFailure);
      co_return;
    }
    progress->complete();
  }(this, itemId, attachment));
  co_return attachment;
}

// Returns an attachment at once and fills it in the background. Its encrypted data, type and name
// are to be used only after downloadProgress has completed; the data is still encrypted then.
Task<std::shared_ptr<Attachment>> App::downloadAttachment(AttachmentInfo info) {
  auto attachment = std::make_shared<Attachment>(info);
  attachment->downloadProgress = std::make_shared<RequestProgress>();
  runInBackground([](App* app, std::shared_ptr<Attachment> target) -> Task<void> {
    auto progress = target->downloadProgress;
    GetAttachmentParams params;
    params.id = target->id;
    params.vault = target->vault;
    try {
      // The answer is received as a separate object and copied field by field, because the caller
      // already holds the target and its progress object must stay in place.
      Attachment received = co_await app->api().getAttachment(params, progress);
      target->encryptionParams = received.encryptionParams;
      target->encryptedData = received.encryptedData;
      target->type = received.type;
      target->name = received.name;
    } catch (const Err& e) {
      progress->setError(e);
      co_return;
    }
    progress->complete();
  }(this, attachment));
  co_return attachment;
}

// Deletes on the server first and takes the entry off the item afterwards. An attachment the
// server does not know counts as deleted, so a call repeated after the item update failed can
// still finish. Another server error leaves the item's entry in place.
Task<void> App::deleteAttachment(std::string itemId, AttachmentInfo info) {
  const std::optional<ItemInVault> found = getItem(itemId);
  if (!found) fail(ErrorCode::NOT_FOUND, "Item not found.");
  bool gone = false;
  try {
    co_await api_.deleteAttachment(DeleteAttachmentParams(info));
    gone = true;
  } catch (const Err& e) {
    if (!e.is(ErrorCode::NOT_FOUND)) throw;
    gone = true;
  }
  if (gone) {
    const std::string id = info.id;
    std::function<void(VaultItem&)> detach = [id](VaultItem& item) {
      std::erase_if(item.attachments, [&](const AttachmentInfo& a) { return a.id == id; });
    };
    co_await updateItem(itemId, std::move(detach));
  }
}

}  // namespace qv

namespace qv {

// Works in one of three ways. Search text looks through all vaults and ignores the host, vault and
// filter options. Without text, the host option lists the items matching the browser's URL, sorted
// by name. Otherwise the vault and filter options apply. The results point into the state, as with
// itemRefsForHost.
std::vector<ItemRef> App::queryItemRefs(const ItemQuery& query) const {
  if (query.search.empty() && query.host) {
    const Json* url = getPath(state_.context, "browser.url");
    if (url == nullptr || !url->isString()) return {};
    std::vector<ItemRef> found = itemRefsForUrl(url->asString());
    std::vector<std::string> keys;
    keys.reserve(found.size());
    // Positions are sorted rather than the references, so each name is lowercased once and keys
    // and references stay aligned. Items with equal names keep their vault order.
    std::vector<std::size_t> order(found.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
      order[i] = i;
      keys.push_back(toLowerCase(found[i].item->name));
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    std::vector<ItemRef> sorted;
    sorted.reserve(found.size());
    for (std::size_t i : order) sorted.push_back(found[i]);
    return sorted;
  }
  std::vector<std::string> terms;
  const std::string lowered = toLowerCase(query.search);
  // Splits at spaces and drops empty pieces: "foo  bar" gives "foo" and "bar". For empty text the
  // loop runs once, adds nothing and moves start past the end.
  for (std::size_t start = 0; start <= lowered.size();) {
    const std::size_t space = lowered.find(' ', start);
    const std::size_t end = space == std::string::npos ? lowered.size() : space;
    if (end > start) terms.push_back(lowered.substr(start, end - start));
    start = end + 1;
  }
  std::vector<const Vault*> vaults;
  for (const Vault& vault : state_.vaults)
    if (!query.search.empty() || !query.vault || vault.id == *query.vault) vaults.push_back(&vault);
  detail::ItemIndex::Keep keep;
  const bool filtered = query.tag || query.favorites || query.attachments || query.recent || query.report;
  // Without filters or with search text, keep stays an empty function.
  if (query.search.empty() && filtered) {
    const std::int64_t recentSince =
        Timestamp::now().millis() -
        static_cast<std::int64_t>(state_.settings.recentLimit * 24 * 60 * 60 * 1000);
    // The filters are combined with "and": an item has to pass each one that is set. The function
    // refers to the query and the state by reference, so it must not outlive this call.
    keep = [&, recentSince](const VaultItem& item, const Vault&) {
      if (query.tag && std::find(item.tags.begin(), item.tags.end(), *query.tag) == item.tags.end()) return false;
      if (query.favorites && !(state_.account && state_.account->favorites.contains(item.id))) return false;
      if (query.attachments && item.attachments.empty()) return false;
      if (query.recent) {
        const Timestamp* used = state_.lastUsed.find(item.id);
        if (used == nullptr || used->millis() <= recentSince) return false;
      }
      if (query.report && std::none_of(item.auditResults.begin(), item.auditResults.end(),
                                       [&](const AuditResult& r) { return r.type == *query.report; }))
        return false;
      return true;
    };
  }
  // The index is created by the first query that needs it and kept for later ones.
  if (!index_) index_ = std::make_unique<detail::ItemIndex>();
  std::vector<ItemRef> out;
  for (const auto& [item, vault] : index_->find(vaults, terms, keep)) out.push_back(ItemRef{item, vault});
  return out;
}

std::vector<ItemInVault> App::queryItems(const ItemQuery& query) const {
  std::vector<ItemInVault> out;
  for (const ItemRef& ref : queryItemRefs(query)) out.push_back(ItemInVault{*ref.item, ref.vault->id});
  return out;
}

}  // namespace qv
