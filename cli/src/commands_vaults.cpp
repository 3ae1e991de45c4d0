// Shared-vault commands (creating, deleting, giving access) and attachments (adding, saving, removing).

#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>

#include <fcntl.h>
#include <unistd.h>

#include "cli.hpp"
#include "files.hpp"
#include "item_lookup.hpp"
#include "output.hpp"
#include "quorvane/encoding/text.hpp"
#include "quorvane/model/attachment.hpp"

namespace qv::cli {
namespace {

// The members and groups named by --member/--reader/--group/--group-reader.
void selections(const Args& args, std::vector<MemberSelection>& members, std::vector<GroupSelection>& groups) {
  // The command line gives only an e-mail address, so the member's id stays empty. The last field
  // means read-only: false for --member and --group, true for the two reader options.
  for (const std::string& email : args.values("member")) members.push_back(MemberSelection{std::nullopt, email, false});
  for (const std::string& email : args.values("reader")) members.push_back(MemberSelection{std::nullopt, email, true});
  for (const std::string& group : args.values("group")) groups.push_back(GroupSelection{group, false});
  for (const std::string& group : args.values("group-reader")) groups.push_back(GroupSelection{group, true});
}

// Collects the people and groups named, adds the creator where needed, and prints the new vault's
// id alone so that a script can use it.
int vaultCreate(Cli& cli, const Args& args) {
  cli.requireUnlocked();
  const std::string orgId = findOrg(cli.app(), args.at(0, "ORG")).id;
  const std::string& name = args.at(1, "NAME");
  std::vector<MemberSelection> members;
  std::vector<GroupSelection> groups;
  selections(args, members, groups);
  // The creator can always use the vault it made (read-write), unless it named itself otherwise.
  if (const auto& account = cli.app().state().account) {
    // Addresses are compared without regard to case. A creator who passes their own address with
    // --reader counts as named, so no read-write entry is added beside it.
    const bool named = std::any_of(members.begin(), members.end(), [&](const MemberSelection& m) {
      return toLowerCase(m.email) == toLowerCase(account->email);
    });
    if (!named) members.push_back(MemberSelection{account->id, account->email, false});
  }
  const Vault vault = cli.run(cli.app().createVault(name, orgId, members, groups));
  if (cli.json()) cli.print(vaultJson(cli.app(), vault));
  else cli.out() << vault.id << "\n";
  return 0;
}

// A shared vault as its organization lists it: those this account can open, and those of organizations
// it administers (which it may manage without access to the items).
struct SharedVault {
  std::string id;
  std::string name;
  // The form shown in messages; like the name, it can be typed to find the vault.
  std::string label;
  std::string orgId;
  // Empty when the vault is known only from its organization's list, which gives no item count
  // here; 0 means a vault that was counted and is empty.
  std::optional<std::size_t> items;
};

// A shared vault by id, name or "Organization / name".
SharedVault sharedVault(Cli& cli, const std::string& query) {
  // Filled from two sources: the vaults in the local state, then the lists of organizations this
  // account administers.
  std::vector<SharedVault> candidates;
  for (const Vault& vault : cli.app().state().vaults) {
    // A private vault is never a candidate. Naming it by id gets a clear message; a matching name
    // is passed over, as a shared vault may have the same one.
    if (!vault.org) {
      if (vault.id == query) throw Failure("\"" + printable(vault.label()) + "\" is your private vault, not a shared one.");
      continue;
    }
    candidates.push_back(SharedVault{vault.id, vault.name, vault.label(), vault.org->id, vault.items.size()});
  }
  const auto& account = cli.app().state().account;
  for (const Org& org : cli.app().orgs()) {
    if (!account || !org.isAdmin(*account)) continue;
    for (const OrgVaultEntry& entry : org.vaults) {
      // An administrator can also have a vault open, so it may turn up in both sources. The entry
      // from the first is kept, since it carries the item count.
      const bool known = std::any_of(candidates.begin(), candidates.end(),
                                     [&](const SharedVault& v) { return v.id == entry.id; });
      if (!known) candidates.push_back(SharedVault{entry.id, entry.name, org.name + " / " + entry.name, org.id, {}});
    }
  }
  const std::string wanted = toLowerCase(query);
  // Pointers into candidates, which must not grow from here on. The result is returned as a copy,
  // so nothing points into the vector afterwards.
  std::vector<const SharedVault*> matches;
  for (const SharedVault& v : candidates) {
    // An id settles it at once, even when names have matched already.
    if (v.id == query) return v;
    if (toLowerCase(v.name) == wanted || toLowerCase(v.label) == wanted) matches.push_back(&v);
  }
  if (matches.size() == 1) return *matches.front();
  if (matches.empty()) throw Failure("No shared vault named \"" + query + "\" (quorvane-cli vaults and org show list them).");
  std::string list;
  for (const SharedVault* v : matches) list += "\n  " + v->id + "  " + printable(v->label);
  // With a vault "Shared" in two organizations, typing "shared" ends here with both ids and
  // labels, while "Organization / Shared" still picks one.
  throw Failure("Several shared vaults are named \"" + query + "\"; use an id:" + list);
}

// Resolves the vault before asking, so the question shows its full label and, where known, how
// many items go with it.
int vaultDelete(Cli& cli, const Args& args) {
  cli.requireUnlocked();
  const SharedVault vault = sharedVault(cli, args.at(0, "VAULT"));
  const std::string id = vault.id;
  const std::string name = vault.label;
  cli.confirmOrStop(args, "Delete the vault \"" + printable(name) + "\"" +
                              (vault.items ? " with its " + std::to_string(*vault.items) + " item(s)" : std::string()) +
                              "?");
  cli.run(cli.app().deleteVault(id));
  cli.done("Deleted the vault \"" + printable(name) + "\".");
  return 0;
}

// Without names it shows who has access; with names it checks them against the organization and
// sends them as the new access list.
int vaultAccess(Cli& cli, const Args& args) {
  cli.requireUnlocked();
  const SharedVault vault = sharedVault(cli, args.at(0, "VAULT"));
  const std::string vaultId = vault.id;
  const std::string orgId = vault.orgId;
  const Org* org = cli.app().getOrg(orgId);
  if (org == nullptr) throw Failure("The vault's organization is not known here; run: quorvane-cli sync");
  std::vector<MemberSelection> members;
  std::vector<GroupSelection> groups;
  selections(args, members, groups);
  // Decided by the parsed selections, so leaving out all four options is what makes this a pure
  // display.
  if (members.empty() && groups.empty()) {
    // Without changes: who has access now.
    if (cli.json()) {
      Json result = Json::object();
      Json list = Json::array();
      // The read-only mark belongs to the member's own assignment, so it is looked up there by
      // vault id. The "readonly" key is missing if no assignment matches.
      for (const OrgMember* member : org->getMembersForVault(vaultId)) {
        Json entry = Json::object();
        entry["email"] = member->email;
        for (const VaultAssignment& assignment : member->vaults)
          if (assignment.id == vaultId) entry["readonly"] = assignment.readonly;
        list.push_back(std::move(entry));
      }
      result["members"] = std::move(list);
      Json groupList = Json::array();
      for (const Group* group : org->getGroupsForVault(vaultId)) {
        Json entry = Json::object();
        entry["name"] = group->name;
        for (const VaultAssignment& assignment : group->vaults)
          if (assignment.id == vaultId) entry["readonly"] = assignment.readonly;
        groupList.push_back(std::move(entry));
      }
      result["groups"] = std::move(groupList);
      cli.print(result);
      return 0;
    }
    for (const OrgMember* member : org->getMembersForVault(vaultId))
      for (const VaultAssignment& assignment : member->vaults)
        if (assignment.id == vaultId) cli.out() << printable(member->email) << (assignment.readonly ? "  read-only" : "  read-write") << "\n";
    // Groups are marked with "@" to tell them from the e-mail addresses above.
    for (const Group* group : org->getGroupsForVault(vaultId))
      for (const VaultAssignment& assignment : group->vaults)
        if (assignment.id == vaultId) cli.out() << "@" << printable(group->name) << (assignment.readonly ? "  read-only" : "  read-write") << "\n";
    return 0;
  }
  // Members and groups are all checked before the update, so one mistyped name leaves the access
  // as it was. Unlike vaultCreate(), nothing adds the caller to the list.
  for (const MemberSelection& member : members)
    if (org->getMember(member.email) == nullptr) throw Failure(member.email + " is not a member of \"" + org->name + "\".");
  for (const GroupSelection& group : groups)
    if (org->getGroup(group.name) == nullptr) throw Failure("No group named \"" + group.name + "\".");
  // Passes the vault's bare name, not the label, which can have the organization in front.
  cli.run(cli.app().updateVaultAccess(orgId, vaultId, vault.name, std::move(members), std::move(groups)));
  cli.done("Updated who can use \"" + printable(vault.label) + "\".");
  return 0;
}

// The attachment an argument names: by id or by (case-insensitive) file name.
AttachmentInfo findAttachment(const VaultItem& item, const std::string& query) {
  // Remembers the first name match while the loop goes on, so a second one is noticed: with
  // "Scan.pdf" and "scan.pdf" attached, either name asks for the id instead of picking one.
  const AttachmentInfo* match = nullptr;
  for (const AttachmentInfo& info : item.attachments) {
    if (info.id == query) return info;
    if (toLowerCase(info.name) != toLowerCase(query)) continue;
    if (match != nullptr) throw Failure("Several attachments are named \"" + query + "\"; use the id.");
    match = &info;
  }
  if (match == nullptr) throw Failure("The item has no attachment \"" + query + "\".");
  return *match;
}

// Checks the file, unlocks, finds the item, checks that its vault can be edited, and only then
// reads and uploads.
int attachAdd(Cli& cli, const Args& args) {
  const std::string& path = args.at(1, "FILE");
  // The file is checked before any password is asked for.
  checkInputFile(path, ATTACHMENT_SIZE_LIMIT, attachmentTooLargeMessage());
  cli.requireUnlocked();
  const ItemInVault found = findItem(cli.app(), args.at(0, "ITEM"));
  if (const Vault* vault = cli.app().getVault(found.vaultId); vault && !cli.app().isEditable(*vault))
    throw Failure("The item's vault is read-only for you.");
  // Without --name the last part of the path is used: "docs/report.pdf" is stored as "report.pdf".
  std::string name = args.value("name").value_or(std::filesystem::path(path).filename().string());
  // Guessed from the final name, so --name can change the type as well; --type overrides the
  // guess.
  std::string type = args.value("type").value_or(mediaTypeFor(name));
  // The limit is given again because the file may have changed since the first check, for instance
  // while a password was being typed.
  SecretBytes data = readFile(path, ATTACHMENT_SIZE_LIMIT, attachmentTooLargeMessage());
  const auto attachment = cli.run(cli.app().createAttachment(found.item.id, std::move(data), name, type));
  // Goes to the error stream, so that standard output holds just the id or the JSON.
  cli.term().err() << "Uploading " << printable(name) << "...\n";
  // createAttachment() returns before the upload is over, so this waits for it. A failure is then
  // read from the progress object and thrown; without that step the id would be printed for a
  // failed upload.
  cli.run(attachment->uploadProgress->completed());
  if (const auto& error = attachment->uploadProgress->error()) throw *error;
  if (cli.json()) cli.print(attachmentJson(attachment->info()));
  else cli.out() << attachment->id << "\n";
  return 0;
}

// Waits for the download, checks it for an error, and only then turns it into a file for standard
// output or disk.
int attachGet(Cli& cli, const Args& args) {
  cli.requireUnlocked();
  const ItemInVault found = findItem(cli.app(), args.at(0, "ITEM"));
  const AttachmentInfo info = findAttachment(found.item, args.at(1, "ATTACHMENT"));
  const auto attachment = cli.run(cli.app().downloadAttachment(info));
  cli.run(attachment->downloadProgress->completed());
  if (const auto& error = attachment->downloadProgress->error()) throw *error;
  const AttachmentFile file = cli.run(attachment->toFileAsync());
  // The default name comes from the attachment rather than from the user, so it goes through
  // safeFileName(); a path given with --out is used as typed.
  const std::string out = args.value("out").value_or(safeFileName(file.name));
  if (out == "-") {
    // Writes the bytes alone, with no newline or closing message, so a pipe receives exactly the
    // attachment's content.
    cli.out().write(reinterpret_cast<const char*>(file.data.data()), static_cast<std::streamsize>(file.data.size()));
    cli.out().flush();
    return 0;
  }
  writeNewFile(out, file.data.view(), args.flag("force"));
  cli.done("Saved " + printable(out) + " (" + std::to_string(file.data.size()) + " bytes).");
  return 0;
}

// Deletes without asking, unlike vaultDelete(); the command therefore declares no "yes" flag.
int attachRemove(Cli& cli, const Args& args) {
  cli.requireUnlocked();
  const ItemInVault found = findItem(cli.app(), args.at(0, "ITEM"));
  // Checked before the attachment is looked up, so a read-only vault is reported first. If the
  // vault isn't found locally, this check is passed over.
  if (const Vault* vault = cli.app().getVault(found.vaultId); vault && !cli.app().isEditable(*vault))
    throw Failure("The item's vault is read-only for you.");
  const AttachmentInfo info = findAttachment(found.item, args.at(1, "ATTACHMENT"));
  cli.run(cli.app().deleteAttachment(found.item.id, info));
  cli.done("Removed " + printable(info.name) + ".");
  return 0;
}

}  // namespace

// The repeatable options of "vault create" and "vault access" are the four names that selections()
// reads; a new one has to be added in both entries and there.
std::vector<Command> vaultCommands() {
  return {
      {"vault create", "vault create ORG NAME [--member EMAIL]... [--reader EMAIL]... [--group G]... [--group-reader G]...",
       "create a shared vault (for yourself when nobody is named)", {}, {"member", "reader", "group", "group-reader"},
       vaultCreate},
      {"vault access", "vault access VAULT [--member EMAIL]... [--reader EMAIL]... [--group G]... [--group-reader G]...",
       "show who can use a shared vault, or give it to exactly the members and groups named", {},
       {"member", "reader", "group", "group-reader"}, vaultAccess},
      {"vault delete", "vault delete VAULT [--yes]", "delete a shared vault", {"yes"}, {}, vaultDelete},
      {"attach add", "attach add ITEM FILE [--name NAME] [--type MEDIA_TYPE]", "encrypt a file and attach it to an item", {},
       {"name", "type"}, attachAdd},
      {"attach get", "attach get ITEM ATTACHMENT [--out FILE|-] [--force]",
       "download and decrypt an attachment (to its own name in this directory by default)", {"force"}, {"out"}, attachGet},
      {"attach rm", "attach rm ITEM ATTACHMENT", "delete an attachment", {}, {}, attachRemove},
  };
}

}  // namespace qv::cli
