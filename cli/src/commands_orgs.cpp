// Organization commands: listing, creating and deleting organizations, members, groups, invitations,
// key rotation and ownership.

#include <algorithm>
#include <iostream>

#include "cli.hpp"
#include "item_lookup.hpp"
#include "output.hpp"
#include "quorvane/encoding/text.hpp"

namespace qv::cli {
namespace {

// Works on the organizations the app already holds and makes no request of its own. The JSON form
// adds whether this account is the owner, which the text form leaves out.
int orgs(Cli& cli, const Args&) {
  cli.requireUnlocked();
  if (cli.json()) {
    Json list = Json::array();
    for (const Org& org : cli.app().orgs()) {
      Json entry = Json::object();
      entry["id"] = org.id;
      entry["name"] = org.name;
      entry["members"] = org.members.size();
      entry["vaults"] = org.vaults.size();
      // Without a loaded account the left side is false, so the empty optional is not dereferenced
      // and owner comes out as false.
      entry["owner"] = cli.app().state().account && org.isOwner(*cli.app().state().account);
      list.push_back(std::move(entry));
    }
    cli.print(list);
    return 0;
  }
  for (const Org& org : cli.app().orgs())
    cli.out() << org.id << "  " << printable(org.name) << "  " << org.members.size() << " member(s), " << org.vaults.size() << " vault(s)\n";
  return 0;
}

// The text form prints nothing but the new id, so a script can capture it and pass it on as ORG.
int orgCreate(Cli& cli, const Args& args) {
  const std::string& name = args.at(0, "NAME");
  cli.requireUnlocked();
  const Org org = cli.run(cli.app().createOrg(name));
  if (cli.json()) {
    Json result = Json::object();
    result["id"] = org.id;
    result["name"] = org.name;
    cli.print(result);
  } else {
    cli.out() << org.id << "\n";
  }
  return 0;
}

// The confirmation code of a pending invitation, when this account (the owner) can open it.
std::optional<std::string> codeOf(Cli& cli, const Org& org, const Invite& invite) {
  // Turns the optional account into a pointer, so that a missing account and a non-owner are
  // handled by one condition. Accepted invitations are left out too, as their next step is org
  // confirm and not handing over a code.
  const Account* account = cli.app().state().account ? &*cli.app().state().account : nullptr;
  if (account == nullptr || !org.isOwner(*account) || invite.accepted()) return std::nullopt;
  // Whatever goes wrong while opening the code only means that no code is shown. One unreadable
  // invitation must not stop orgShow from listing the rest.
  try {
    return cli.run(cli.app().inviteCode(org.id, invite.id));
  } catch (...) {
    return std::nullopt;
  }
}

// Both output forms walk the same members, groups, vaults and invitations. The JSON form has all
// its arrays even when they are empty, while the text form drops the headings of empty sections
// other than Members.
int orgShow(Cli& cli, const Args& args) {
  cli.requireUnlocked();
  const Org& org = findOrg(cli.app(), args.at(0, "ORG"));
  if (cli.json()) {
    Json result = Json::object();
    result["id"] = org.id;
    result["name"] = org.name;
    Json members = Json::array();
    for (const OrgMember& member : org.members) members.push_back(memberJson(org, member));
    result["members"] = std::move(members);
    Json groups = Json::array();
    for (const Group& group : org.groups) groups.push_back(groupJson(group));
    result["groups"] = std::move(groups);
    Json vaults = Json::array();
    for (const OrgVaultEntry& vault : org.vaults) {
      Json entry = Json::object();
      entry["id"] = vault.id;
      entry["name"] = vault.name;
      vaults.push_back(std::move(entry));
    }
    result["vaults"] = std::move(vaults);
    Json invites = Json::array();
    for (const Invite& invite : org.invites) {
      Json entry = Json::object();
      entry["id"] = invite.id;
      entry["email"] = invite.email;
      entry["accepted"] = invite.accepted();
      entry["expires"] = invite.expires.toISOString();
      // The code key is present only when codeOf returns one, so a reader of this JSON has to
      // expect entries without it, for example when the account is not the owner.
      if (const auto code = codeOf(cli, org, invite)) entry["code"] = *code;
      invites.push_back(std::move(entry));
    }
    result["invites"] = std::move(invites);
    cli.print(result);
    return 0;
  }
  std::ostream& out = cli.out();
  out << printable(org.name) << " (" << org.id << ")\nMembers:\n";
  for (const OrgMember& member : org.members) {
    // The two separating spaces belong to the name, so a member without a name leaves no gap
    // before the role.
    out << "  " << printable(member.email) << "  " << printable(member.name.empty() ? std::string() : member.name + "  ") << roleName(member.role) << "  " << toWire(member.status);
    for (const Group* group : org.getGroupsForMember(member)) out << "  @" << printable(group->name);
    out << "\n";
  }
  if (!org.groups.empty()) out << "Groups:\n";
  for (const Group& group : org.groups) out << "  " << printable(group.name) << "  " << group.members.size() << " member(s)\n";
  if (!org.vaults.empty()) out << "Vaults:\n";
  for (const OrgVaultEntry& vault : org.vaults) out << "  " << vault.id << "  " << printable(vault.name) << "\n";
  if (!org.invites.empty()) out << "Invitations:\n";
  for (const Invite& invite : org.invites) {
    out << "  " << printable(invite.email) << "  " << invite.id;
    // The order of the cases matters. An accepted invitation is shown as such even when its date
    // has passed, and codeOf, which has to run a request through the app, is asked only for
    // invitations that are still open. Without a code the line ends after the id.
    if (invite.accepted()) {
      out << "  accepted: confirm with quorvane-cli org confirm \"" << printable(org.name) << "\" " << printable(invite.email);
    } else if (invite.expired()) {
      out << "  expired: invite again for a new code";
    } else if (const auto code = codeOf(cli, org, invite)) {
      out << "  code " << *code << "  valid until " << invite.expires.toISOString();
    }
    out << "\n";
  }
  return 0;
}

int orgRename(Cli& cli, const Args& args) {
  cli.requireUnlocked();
  const std::string orgId = findOrg(cli.app(), args.at(0, "ORG")).id;
  // Trimming comes before the check, so a name made only of blanks counts as empty, and " Acme "
  // is stored as "Acme".
  const std::string name = std::string(trim(args.at(1, "NAME")));
  if (name.empty()) throw UsageError("the new name is empty");
  // The rename is passed as a function that updateOrg applies to the Org it supplies, so the local
  // copy is not edited here. The name is captured by value, but a coroutine lambda reads its
  // captures from the closure, so the closure has to live until the task ends. The co_return is
  // what makes the body a coroutine.
  std::function<Task<void>(Org&)> change = [name](Org& org) -> Task<void> {
    org.name = name;
    co_return;
  };
  (void)cli.run(cli.app().updateOrg(orgId, std::move(change)));
  cli.done("The organization is now called \"" + printable(name) + "\".");
  return 0;
}

int orgUninvite(Cli& cli, const Args& args) {
  cli.requireUnlocked();
  const Org& org = findOrg(cli.app(), args.at(0, "ORG"));
  const std::string orgId = org.id;
  const std::string& email = args.at(1, "EMAIL");
  // Addresses are compared without regard to case. The loop does not stop at the first match, so
  // with several invitations for one address the last in the list is taken, and one run deletes
  // one invitation.
  const Invite* pending = nullptr;
  for (const Invite& invite : org.invites)
    if (toLowerCase(invite.email) == toLowerCase(email)) pending = &invite;
  if (pending == nullptr) throw Failure("No invitation for " + printable(email) + ".");
  // Keeps the id as a value, so the deletion does not depend on the pointer into org.invites.
  const std::string inviteId = pending->id;
  cli.confirmOrStop(args, "Delete the invitation for " + printable(email) + "?");
  cli.run(cli.app().deleteInvite(orgId, inviteId));
  cli.done("Deleted the invitation for " + printable(email) + "; its code no longer works.");
  return 0;
}

int orgDelete(Cli& cli, const Args& args) {
  cli.requireUnlocked();
  const Org& org = findOrg(cli.app(), args.at(0, "ORG"));
  // Id and name are copied because the organization is gone once deleteOrg has run, and the final
  // message still needs the name.
  const std::string id = org.id;
  const std::string name = org.name;
  // The question shows the stored name rather than the typed text, so the user sees which
  // organization ORG was resolved to.
  cli.confirmOrStop(args, "Delete the organization \"" + printable(name) + "\" with all its shared vaults?");
  cli.run(cli.app().deleteOrg(id));
  cli.done("Deleted the organization \"" + printable(name) + "\".");
  return 0;
}

int orgInvite(Cli& cli, const Args& args) {
  cli.requireUnlocked();
  const std::string orgId = findOrg(cli.app(), args.at(0, "ORG")).id;
  // Everything after ORG is an address, so one call can invite several people. Skipping the first
  // element needs at least one positional argument, which the lookup of ORG above has already
  // read.
  std::vector<std::string> emails(args.positional().begin() + 1, args.positional().end());
  if (emails.empty()) throw UsageError("missing EMAIL");
  const auto invites = cli.run(cli.app().createInvites(orgId, emails));
  if (cli.json()) {
    Json list = Json::array();
    for (const Invite& invite : invites) {
      Json entry = Json::object();
      entry["id"] = invite.id;
      entry["org"] = orgId;
      entry["email"] = invite.email;
      // The secret is a run of bytes that is shown as text. Pointer and size are passed together
      // because the data need not end in a zero byte.
      entry["code"] = std::string(reinterpret_cast<const char*>(invite.secret().data()), invite.secret().size());
      entry["expires"] = invite.expires.toISOString();
      list.push_back(std::move(entry));
    }
    cli.print(list);
    return 0;
  }
  for (const Invite& invite : invites) {
    const std::string code(reinterpret_cast<const char*>(invite.secret().data()), invite.secret().size());
    cli.out() << "Invited " << printable(invite.email) << ". Confirmation code: " << code << " (valid until "
              << invite.expires.toISOString() << ")\n";
  }
  // The closing instructions are printed once for all invitations. The organization is looked up
  // again by its id, so the command shown carries its stored name even if the user typed something
  // else as ORG.
  cli.out() << "Give each person their code yourself (in person or by phone; the server never sees it). They "
               "were mailed that an invitation waits; they run: quorvane-cli org accept \""
            << printable(findOrg(cli.app(), orgId).name) << "\"\nThen make them members: quorvane-cli org confirm ORG EMAIL\n";
  return 0;
}

// Second half of the invitation: acceptInvite runs on the invitee's side, and this step by the
// owner turns the accepted invitation into a membership.
int orgConfirm(Cli& cli, const Args& args) {
  cli.requireUnlocked();
  const std::string orgId = findOrg(cli.app(), args.at(0, "ORG")).id;
  const std::string& email = args.at(1, "EMAIL");
  (void)cli.run(cli.app().fetchOrg(orgId));
  // The organization is looked up after the fetch, because the acceptance happened elsewhere and
  // the data held before may still show the invitation as open.
  const Org* org = cli.app().getOrg(orgId);
  const Invite* pending = nullptr;
  for (const Invite& invite : org->invites)
    if (invite.email == email) pending = &invite;
  if (pending == nullptr || !pending->accepted()) throw Failure("No accepted invitation for " + email + ".");
  // confirmInvite gets a clone, so it works on an invitation of its own and not on the element
  // inside the stored organization.
  const OrgMember member = cli.run(cli.app().confirmInvite(clone(*pending)));
  cli.done(printable(member.email) + " is now a member.");
  return 0;
}

// The invitations addressed to this account, as the server lists them.
std::vector<Json> pendingInvites(Cli& cli) {
  // Fetches first, so an invitation that arrived since the last fetch is included. Missing account
  // info gives an empty list.
  cli.run(cli.app().fetchAuthInfo());
  const auto& info = cli.app().state().authInfo;
  return info ? info->invites : std::vector<Json>{};
}

// The entries are raw JSON, so a missing key and a value that is not a string both become empty
// text instead of an error. Callers show a blank field or simply find no match.
std::string textOf(const Json& entry, const char* name) {
  const Json* value = entry.find(name);
  return value != nullptr && value->isString() ? value->asString() : std::string();
}

// The JSON form passes the entries on as they were received, with any further keys they hold; the
// text form picks out four of them through textOf.
int orgInvites(Cli& cli, const Args&) {
  cli.requireUnlocked();
  const std::vector<Json> invites = pendingInvites(cli);
  if (cli.json()) {
    Json list = Json::array();
    for (const Json& entry : invites) list.push_back(entry);
    cli.print(list);
    return 0;
  }
  if (invites.empty()) {
    cli.out() << "No invitations are waiting for you.\n";
    return 0;
  }
  for (const Json& entry : invites)
    cli.out() << printable(textOf(entry, "orgName")) << "  org " << printable(textOf(entry, "orgId"))
              << "  invitation " << printable(textOf(entry, "id")) << "  valid until "
              << printable(textOf(entry, "expires")) << "\n";
  cli.out() << "Accept one with: quorvane-cli org accept ORG (its name or id); the code comes from the person "
               "who invited you.\n";
  return 0;
}

// With INVITE_ID given, ORG is used directly as the organization's id and the waiting invitations
// are not searched. Without it, ORG may be an id or a name, and both ids are taken from the one
// invitation that matches.
int acceptInvite(Cli& cli, const Args& args) {
  const std::string& query = args.at(0, "ORG");
  cli.requireUnlocked();
  std::string orgId = query;
  std::string inviteId = args.positional().size() > 1 ? args.positional()[1] : std::string();
  if (inviteId.empty()) {
    std::vector<Json> matches;
    // Ids have to match exactly, names regardless of case. All matches are collected rather than
    // the first, because names need not be unique and the user has to decide between them.
    for (const Json& entry : pendingInvites(cli))
      if (textOf(entry, "orgId") == query || toLowerCase(textOf(entry, "orgName")) == toLowerCase(query))
        matches.push_back(entry);
    if (matches.empty())
      throw Failure("No invitation from \"" + query + "\" is waiting for you (quorvane-cli org invites lists them).");
    if (matches.size() > 1)
      throw Failure("Several organizations named \"" + query + "\" invited you: give its id (quorvane-cli org invites).");
    orgId = textOf(matches.front(), "orgId");
    inviteId = textOf(matches.front(), "id");
  }
  const std::optional<Invite> invite = cli.run(cli.app().getInvite(orgId, inviteId));
  if (!invite) throw Failure("The invitation could not be found.");
  // Expiry is checked before the prompt, so nobody types a code for an invitation that can no
  // longer be accepted.
  if (invite->expired()) throw Failure("The invitation has expired; ask for a new one.");
  const std::optional<std::string> code = cli.term().readLine("Confirmation code: ");
  if (!code) throw Failure("No input.");
  // The typed code is trimmed and put in lower case, so " AB12 " is tried as "ab12". A false
  // result means the code did not match, and the command ends instead of asking again.
  if (!cli.run(cli.app().acceptInvite(*invite, toLowerCase(trim(*code)))))
    throw Failure("Wrong confirmation code. Please try again!");
  cli.done("Invitation accepted; the owner confirms your membership next (quorvane-cli org confirm).");
  return 0;
}

// The cases are tried in a fixed order: --remove ends the command first, then role and status are
// read, --unsuspend takes a path of its own, and group changes come last. If nothing was asked
// for, the member is shown.
int orgMember(Cli& cli, const Args& args) {
  cli.requireUnlocked();
  const Org& org = findOrg(cli.app(), args.at(0, "ORG"));
  const std::string orgId = org.id;
  const std::string& email = args.at(1, "EMAIL");
  const OrgMember* member = org.getMember(email);
  if (member == nullptr) throw Failure(email + " is not a member of \"" + printable(org.name) + "\".");
  if (args.flag("remove")) {
    cli.confirmOrStop(args, "Remove " + email + " from \"" + printable(org.name) + "\"?");
    cli.run(cli.app().removeMember(orgId, email));
    cli.done("Removed " + email + ".");
    return 0;
  }
  // Collects what to change. A field that stays unset means no change, which is also how the
  // command later recognizes that it should only show the member.
  MemberChanges changes;
  if (const auto role = args.value("role")) {
    if (*role == "admin") changes.role = OrgRole::Admin;
    else if (*role == "member") changes.role = OrgRole::Member;
    else throw UsageError("--role is admin or member (owners change with: org transfer)");
  }
  if (args.flag("suspend") && args.flag("unsuspend")) throw UsageError("--suspend and --unsuspend exclude each other");
  if (args.flag("suspend")) changes.status = OrgMemberStatus::Suspended;
  if (args.flag("unsuspend")) {
    // A suspended member comes back through a confirmation with a code, which checks its keys anew.
    if (member->status != OrgMemberStatus::Suspended) throw Failure(email + " is not suspended.");
    const auto invites = cli.run(cli.app().createInvites(orgId, {email}, InvitePurpose::ConfirmMembership));
    // One address was passed in, so its invitation is the first entry; at() throws if the list is
    // empty.
    const Invite& invite = invites.at(0);
    const std::string code(reinterpret_cast<const char*>(invite.secret().data()), invite.secret().size());
    if (cli.json()) {
      Json result = Json::object();
      result["email"] = invite.email;
      result["code"] = code;
      result["expires"] = invite.expires.toISOString();
      cli.print(result);
    } else {
      cli.out() << printable(email) << " is asked to confirm the membership again. Confirmation code: " << code
                << " (give it to them yourself; valid until " << invite.expires.toISOString()
                << ").\nThey run: quorvane-cli org accept ORG; then: quorvane-cli org confirm ORG " << printable(email)
                << "\n";
    }
    return 0;
  }
  const std::vector<std::string> addGroups = args.values("add-group");
  const std::vector<std::string> removeGroups = args.values("remove-group");
  // The update takes the complete list of groups, so it is built from the current ones. A member
  // of dev and ops with --add-group qa --remove-group dev ends up in ops and qa. Removal runs
  // last, so a name given to both options is removed.
  if (!addGroups.empty() || !removeGroups.empty()) {
    std::vector<std::string> groups;
    for (const Group* group : org.getGroupsForMember(*member)) groups.push_back(group->name);
    for (const std::string& name : addGroups) {
      // A group to be added must exist, and one the member already belongs to is not listed twice.
      // Removing a name that is not in the list changes nothing.
      if (org.getGroup(name) == nullptr) throw Failure("No group named \"" + name + "\".");
      if (std::find(groups.begin(), groups.end(), name) == groups.end()) groups.push_back(name);
    }
    for (const std::string& name : removeGroups) std::erase(groups, name);
    changes.groups = std::move(groups);
  }
  if (!changes.role && !changes.status && !changes.groups) {
    if (cli.json()) cli.print(memberJson(org, *member));
    else cli.out() << printable(member->email) << "  " << roleName(member->role) << "  " << toWire(member->status) << "\n";
    return 0;
  }
  const OrgMember updated = cli.run(cli.app().updateMember(orgId, email, std::move(changes)));
  // The organization is looked up again after the update, so the JSON describes the member against
  // the stored state. If it is not found, the plain message is used instead.
  const Org* stored = cli.app().getOrg(orgId);
  if (cli.json() && stored != nullptr) cli.print(memberJson(*stored, updated));
  else cli.done("Updated " + printable(updated.email) + ".");
  return 0;
}

// One command covers four cases: --delete removes the group, a missing group is made when --create
// is given, an existing one is changed, and without any change it is shown.
int orgGroup(Cli& cli, const Args& args) {
  cli.requireUnlocked();
  const Org& org = findOrg(cli.app(), args.at(0, "ORG"));
  const std::string orgId = org.id;
  const std::string& name = args.at(1, "GROUP");
  const std::vector<std::string> adds = args.values("add");
  const std::vector<std::string> removes = args.values("remove");
  // Checking every address up front lets the code below use the accountId from getMember without
  // testing for null, and nothing is changed when one address is wrong.
  for (const std::string& email : adds)
    if (org.getMember(email) == nullptr) throw Failure(email + " is not a member of \"" + printable(org.name) + "\".");
  const Group* group = org.getGroup(name);
  if (args.flag("delete")) {
    if (group == nullptr) throw Failure("No group named \"" + printable(name) + "\".");
    cli.confirmOrStop(args, "Delete the group \"" + printable(name) + "\"? Its members keep only their own access.");
    // The group is erased by name from the Org that updateOrg passes in, not through the pointer
    // found above, which belongs to the organization looked up here.
    std::function<Task<void>(Org&)> change = [name](Org& target) -> Task<void> {
      std::erase_if(target.groups, [&](const Group& g) { return g.name == name; });
      co_return;
    };
    (void)cli.run(cli.app().updateOrg(orgId, std::move(change)));
    cli.done("Deleted the group \"" + printable(name) + "\".");
    return 0;
  }
  if (group == nullptr) {
    // A missing group is an error unless --create is given, so a mistyped name does not quietly
    // make a new group.
    if (!args.flag("create")) throw Failure("No group named \"" + name + "\" (add --create to make it).");
    std::vector<GroupMember> members;
    for (const std::string& email : adds) members.push_back(GroupMember{email, org.getMember(email)->accountId});
    const Group created = cli.run(cli.app().createGroup(orgId, name, std::move(members), {}));
    if (cli.json()) cli.print(groupJson(created));
    else cli.done("Created the group \"" + printable(created.name) + "\".");
    return 0;
  }
  GroupChanges changes;
  if (!adds.empty() || !removes.empty()) {
    // As with a member's groups, the full new list is sent. Members a and b with --add c --remove
    // a become b and c. An address already in the group is not added again, and one given to both
    // options ends up removed.
    std::vector<GroupMember> members = group->members;
    for (const std::string& email : adds)
      if (std::none_of(members.begin(), members.end(), [&](const GroupMember& m) { return m.email == email; }))
        members.push_back(GroupMember{email, org.getMember(email)->accountId});
    for (const std::string& email : removes) std::erase_if(members, [&](const GroupMember& m) { return m.email == email; });
    changes.members = std::move(members);
  }
  if (const auto rename = args.value("rename")) changes.name = *rename;
  // Also reached by --create on an existing group without further options: the group is then shown
  // and left as it is.
  if (!changes.members && !changes.name) {
    if (cli.json()) cli.print(groupJson(*group));
    else {
      cli.out() << printable(group->name) << "\n";
      for (const GroupMember& member : group->members) cli.out() << "  " << printable(member.email) << "\n";
    }
    return 0;
  }
  // The group is addressed by its old name; a new one travels inside the changes. The message
  // therefore uses the name from the returned group.
  const Group updated = cli.run(cli.app().updateGroup(orgId, name, std::move(changes)));
  if (cli.json()) cli.print(groupJson(updated));
  else cli.done("Updated the group \"" + printable(updated.name) + "\".");
  return 0;
}

int rotateKeys(Cli& cli, const Args& args) {
  cli.requireUnlocked();
  const Org& org = findOrg(cli.app(), args.at(0, "ORG"));
  const std::string orgId = org.id;
  // The question spells out the effect on the other members, because each of them has to confirm
  // again before the suspension ends.
  cli.confirmOrStop(args, "New keys for \"" + printable(org.name) + "\": every other member is suspended until they confirm a new invitation. Go on?");
  const Org rotated = cli.run(cli.app().rotateOrgKeys(orgId));
  cli.done("New keys for \"" + printable(rotated.name) + "\"; the other members were invited to confirm.");
  return 0;
}

int transfer(Cli& cli, const Args& args) {
  cli.requireUnlocked();
  const Org& org = findOrg(cli.app(), args.at(0, "ORG"));
  const std::string orgId = org.id;
  const std::string& email = args.at(1, "EMAIL");
  // Ownership can only go to someone who is already a member, and this is checked before the
  // question so that the user does not confirm a transfer that cannot happen.
  if (org.getMember(email) == nullptr) throw Failure(email + " is not a member of \"" + printable(org.name) + "\".");
  cli.confirmOrStop(args, "Make " + email + " the owner of \"" + printable(org.name) + "\"?");
  cli.run(cli.app().transferOwnership(orgId, email));
  cli.done(email + " now owns \"" + printable(org.name) + "\".");
  return 0;
}

}  // namespace

// Options read with args.flag stand in the first brace list of an entry, and those read with
// args.value or args.values in the second. Handlers that call confirmOrStop have yes in the first
// list. An option added to a handler needs its place here and in the usage text.
std::vector<Command> orgCommands() {
  return {
      {"org list", "org list", "list your organizations", {}, {}, orgs},
      {"org create", "org create NAME", "create an organization you own", {}, {}, orgCreate},
      {"org show", "org show ORG", "list members, groups, vaults and invitations", {}, {}, orgShow},
      {"org delete", "org delete ORG [--yes]", "delete an organization you own with its shared vaults", {"yes"}, {}, orgDelete},
      {"org invite", "org invite ORG EMAIL...", "invite people to an organization", {}, {}, orgInvite},
      {"org rename", "org rename ORG NAME", "rename an organization you own", {}, {}, orgRename},
      {"org uninvite", "org uninvite ORG EMAIL [--yes]", "delete a pending invitation", {"yes"}, {}, orgUninvite},
      {"org invites", "org invites", "list the invitations waiting for you", {}, {}, orgInvites},
      {"org accept", "org accept ORG [INVITE_ID]", "accept an invitation (by organization name or id) with its confirmation code", {}, {}, acceptInvite},
      {"org confirm", "org confirm ORG EMAIL", "make an invitee who accepted a member", {}, {}, orgConfirm},
      {"org member",
       "org member ORG EMAIL [--role admin|member] [--suspend|--unsuspend] [--add-group G]... [--remove-group G]... | --remove [--yes]",
       "show or change a member (role, status, groups), or remove them; --unsuspend asks them to confirm again "
       "with a code", {"suspend", "unsuspend", "remove", "yes"},
       {"role", "add-group", "remove-group"}, orgMember},
      {"org group", "org group ORG GROUP [--create] [--add EMAIL]... [--remove EMAIL]... [--rename NAME] | --delete [--yes]",
       "show, create, change or delete a group", {"create", "delete", "yes"}, {"add", "remove", "rename"}, orgGroup},
      {"org rotate-keys", "org rotate-keys ORG [--yes]", "give an organization new keys (the others confirm again)", {"yes"},
       {}, rotateKeys},
      {"org transfer", "org transfer ORG EMAIL [--yes]", "make a member the owner", {"yes"}, {}, transfer},
  };
}

}  // namespace qv::cli
