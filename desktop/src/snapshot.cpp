/*
 * Builds the JSON object from which the page learns the App's state: session flags, account,
 * settings, device, vaults, organizations, counts, tags, invitations and errors. makeSnapshot
 * walks through the state from top to bottom, with two helpers that shape errors and settings.
 * Where the page needs to know about items, it gets numbers derived from them. While the state is
 * locked these are zero, false or empty, but their keys stay, so the page can read them without
 * asking first.
 */
#include "snapshot.hpp"

#include "qr_scan.hpp"

namespace qv::desktop {
namespace {

// Passes on the code's text and the message only; whatever else the error holds stays on the
// native side.
Json errorJson(const Err& error) {
  Json out = Json::object();
  out["code"] = error.codeText();
  out["message"] = error.message();
  return out;
}

// The members are picked one by one, so a new setting reaches the page only once it has a line
// here.
Json settingsJson(const Settings& settings) {
  Json out = Json::object();
  out["autoLock"] = settings.autoLock;
  out["autoLockDelay"] = settings.autoLockDelay;
  out["syncInterval"] = settings.syncInterval;
  out["recentLimit"] = settings.recentLimit;
  out["theme"] = settings.theme;
  out["favicons"] = settings.favicons;
  out["unmaskFieldsOnHover"] = settings.unmaskFieldsOnHover;
  return out;
}

}  // namespace

// The result is a separate object, so later changes of the App show only in the next snapshot. A
// missing account, tag colour or last sync is written as an empty Json(), while a vault's `orgId`
// and `error` are left out when there is none.
Json makeSnapshot(App& app) {
  const AppState& state = app.state();
  Json out = Json::object();
  out["loaded"] = true;
  out["loggedIn"] = state.loggedIn();
  out["locked"] = state.locked();
  out["offline"] = state.offline;
  out["syncing"] = state.syncing;
  out["sessionExpired"] = state.sessionExpired;
  if (state.account) {
    Json account = Json::object();
    account["id"] = state.account->id;
    account["email"] = state.account->email;
    account["name"] = state.account->name;
    // An empty id means that there is no main vault; the page gets an empty Json() for it, not an
    // empty text.
    account["mainVault"] = state.account->mainVault.id.empty() ? Json() : Json(state.account->mainVault.id);
    const SecurityReportSettings& report = state.account->settings.securityReport;
    const NotificationSettings& notifications = state.account->settings.notifications;
    Json settings = Json::object();
    settings["weakPasswords"] = report.weakPasswords;
    settings["reusedPasswords"] = report.reusedPasswords;
    // The key and the member are spelled differently. The page depends on the key, so renaming the
    // member must leave the key alone.
    settings["compromisedPasswords"] = report.compromisedPaswords;
    settings["expiredItems"] = report.expiredItems;
    settings["failedLoginAttempts"] = notifications.failedLoginAttempts;
    settings["newLogins"] = notifications.newLogins;
    account["settings"] = std::move(settings);
    out["account"] = std::move(account);
  } else {
    out["account"] = Json();
  }
  // These settings are written with or without an account, unlike the account's own settings
  // above.
  out["settings"] = settingsJson(state.settings);

  Json device = Json::object();
  device["id"] = state.device.id;
  device["locale"] = state.device.locale;
  device["platform"] = state.device.platform;
  device["description"] = state.device.description;
  device["runtime"] = state.device.runtime;
  out["device"] = std::move(device);

  const bool unlocked = !state.locked();
  Json vaults = Json::array();
  for (const Vault& vault : app.vaults()) {
    Json v = Json::object();
    v["id"] = vault.id;
    v["name"] = vault.name;
    v["label"] = vault.label();
    if (vault.org) v["orgId"] = vault.org->id;
    // A locked vault is still listed, with a count of 0.
    v["itemCount"] = unlocked ? vault.items.size() : std::size_t{0};
    // Changes when any item's content does (each change stamps the item's `updated`), so that views
    // showing items refresh also when the counts stay the same.
    std::uint64_t stamp = 0;
    // Two items updated at 5 and 7 ms give 0 * 31 + 5 = 5, then 5 * 31 + 7 = 162; in the other
    // order they give 222, so the order counts too. The unsigned sum may wrap around, which does
    // no harm to a value that is only compared.
    if (unlocked)
      for (const VaultItem& item : vault.items) stamp = stamp * 31 + static_cast<std::uint64_t>(item.updated.millis());
    // Sent as a text because a number in the page is a double, which is exact only up to 2^53.
    v["itemsStamp"] = std::to_string(stamp);
    v["writable"] = unlocked && app.hasWritePermissions(vault);
    if (vault.error) v["error"] = errorJson(*vault.error);
    vaults.asArray().push_back(std::move(v));
  }
  out["vaults"] = std::move(vaults);

  Json orgs = Json::array();
  for (const Org& org : app.orgs()) {
    Json o = Json::object();
    o["id"] = org.id;
    o["name"] = org.name;
    // The account is tested first because isOwner and isAdmin need one; without it both flags are
    // false.
    o["isOwner"] = state.account && org.isOwner(*state.account);
    o["isAdmin"] = state.account && org.isAdmin(*state.account);
    // Changes with every stored update: the organization's views read it anew then.
    o["revision"] = org.revision;
    orgs.asArray().push_back(std::move(o));
  }
  out["orgs"] = std::move(orgs);

  Json counts = Json::object();
  Json tags = Json::array();
  if (unlocked) {
    const ItemCounts c = app.count();
    counts["total"] = c.total;
    counts["favorites"] = c.favorites;
    counts["attachments"] = c.attachments;
    counts["recent"] = c.recent;
    counts["report"] = c.report;
    for (const TagCount& tag : app.tags()) {
      Json t = Json::object();
      t["name"] = tag.info.name;
      t["count"] = tag.count;
      t["color"] = tag.info.color ? Json(*tag.info.color) : Json();
      t["unlisted"] = tag.info.unlisted.value_or(false);
      t["readonly"] = tag.readonly;
      tags.asArray().push_back(std::move(t));
    }
  } else {
    // These names have to match the keys of the unlocked branch, or the page would miss a count
    // while locked.
    for (const char* name : {"total", "favorites", "attachments", "recent", "report"}) counts[name] = 0;
  }
  out["counts"] = std::move(counts);
  out["tags"] = std::move(tags);

  // Pending invitations addressed to the account: only what the menu lists and the invitation view opens.
  Json invites = Json::array();
  if (state.authInfo) {
    for (const Json& invite : state.authInfo->invites) {
      if (!invite.isObject()) continue;
      const Json* id = invite.find("id");
      const Json* orgId = invite.find("orgId");
      // Invitations are raw JSON, so their shape is checked here: an entry without a text for both
      // ids is skipped and the rest of the snapshot is still built.
      if (id == nullptr || orgId == nullptr || !id->isString() || !orgId->isString()) continue;
      const Json* orgName = invite.find("orgName");
      Json entry = Json::object();
      entry["id"] = *id;
      entry["orgId"] = *orgId;
      // The name is only for display, so a missing or malformed one becomes an empty text and the
      // invitation stays in the list.
      entry["orgName"] = orgName != nullptr && orgName->isString() ? *orgName : Json("");
      invites.asArray().push_back(std::move(entry));
    }
  }
  out["invites"] = std::move(invites);

  Json errors = Json::array();
  for (const Err& error : state.errors) errors.asArray().push_back(errorJson(error));
  out["errors"] = std::move(errors);
  out["rememberedMasterKey"] = app.remembersMasterKey();
  out["supportsPlatformAuthenticator"] = app.auth().supportsPlatformAuthenticator();
  out["hasCamera"] = cameraPresent();
  out["lastSync"] = state.stats.lastSync ? Json(state.stats.lastSync->toISOString()) : Json();
  return out;
}

}  // namespace qv::desktop
