// Organization commands: listing, creating, members, invitations and shared vaults.

#include <iostream>

#include "cli.hpp"
#include "quorvane/text.hpp"

namespace qv::cli {
namespace {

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

std::string roleName(OrgRole role) {
  switch (role) {
    case OrgRole::Owner: return "owner";
    case OrgRole::Admin: return "admin";
    default: return "member";
  }
}

int orgs(Cli& cli, const Args&) {
  cli.requireUnlocked();
  for (const Org& org : cli.app().orgs())
    cli.out() << org.id << "  " << org.name << "  " << org.members.size() << " member(s), " << org.vaults.size() << " vault(s)\n";
  return 0;
}

int orgCreate(Cli& cli, const Args& args) {
  const std::string& name = args.at(0, "NAME");
  cli.requireUnlocked();
  const Org org = cli.run(cli.app().createOrg(name));
  cli.out() << org.id << "\n";
  return 0;
}

int orgMembers(Cli& cli, const Args& args) {
  cli.requireUnlocked();
  const Org& org = findOrg(cli.app(), args.at(0, "ORG"));
  for (const OrgMember& member : org.members)
    cli.out() << member.email << "  " << roleName(member.role) << "  " << toWire(member.status) << "\n";
  for (const Invite& invite : org.invites)
    cli.out() << invite.email << "  invited" << (invite.accepted() ? " (accepted, awaiting confirmation)" : "") << "\n";
  return 0;
}

int orgInvite(Cli& cli, const Args& args) {
  cli.requireUnlocked();
  const std::string orgId = findOrg(cli.app(), args.at(0, "ORG")).id;
  std::vector<std::string> emails(args.positional().begin() + 1, args.positional().end());
  if (emails.empty()) throw UsageError("missing EMAIL");
  const auto invites = cli.run(cli.app().createInvites(orgId, emails));
  for (const Invite& invite : invites) cli.out() << "Invited " << invite.email << " (" << invite.id << ")\n";
  return 0;
}

int orgConfirm(Cli& cli, const Args& args) {
  cli.requireUnlocked();
  const std::string orgId = findOrg(cli.app(), args.at(0, "ORG")).id;
  const std::string& email = args.at(1, "EMAIL");
  (void)cli.run(cli.app().fetchOrg(orgId));
  const Org* org = cli.app().getOrg(orgId);
  const Invite* pending = nullptr;
  for (const Invite& invite : org->invites)
    if (invite.email == email) pending = &invite;
  if (pending == nullptr || !pending->accepted()) throw Failure("No accepted invitation for " + email + ".");
  const OrgMember member = cli.run(cli.app().confirmInvite(clone(*pending)));
  cli.out() << member.email << " is now a member.\n";
  return 0;
}

int acceptInvite(Cli& cli, const Args& args) {
  const std::string& orgId = args.at(0, "ORG_ID");
  const std::string& inviteId = args.at(1, "INVITE_ID");
  cli.requireUnlocked();
  const std::optional<Invite> invite = cli.run(cli.app().getInvite(orgId, inviteId));
  if (!invite) throw Failure("The invitation could not be found.");
  const std::optional<std::string> code = cli.term().readLine("Confirmation code: ");
  if (!code) throw Failure("No input.");
  if (!cli.run(cli.app().acceptInvite(*invite, toLowerCase(*code)))) throw Failure("The confirmation code is wrong.");
  cli.out() << "Invitation accepted; the owner confirms your membership next.\n";
  return 0;
}

int orgVault(Cli& cli, const Args& args) {
  cli.requireUnlocked();
  const std::string orgId = findOrg(cli.app(), args.at(0, "ORG")).id;
  const std::string& name = args.at(1, "NAME");
  std::vector<MemberSelection> members;
  for (const std::string& email : args.values("member")) members.push_back(MemberSelection{std::nullopt, email, false});
  for (const std::string& email : args.values("reader")) members.push_back(MemberSelection{std::nullopt, email, true});
  std::vector<GroupSelection> groups;
  for (const std::string& group : args.values("group")) groups.push_back(GroupSelection{group, false});
  if (members.empty() && groups.empty() && cli.app().state().account)
    members.push_back(MemberSelection{cli.app().state().account->id, cli.app().state().account->email, false});
  const Vault vault = cli.run(cli.app().createVault(name, orgId, members, groups));
  cli.out() << vault.id << "\n";
  return 0;
}

}  // namespace

std::vector<Command> orgCommands() {
  return {
      {"org list", "org list", "list your organizations", {}, {}, orgs},
      {"org create", "org create NAME", "create an organization you own", {}, {}, orgCreate},
      {"org show", "org show ORG", "list members and invitations", {}, {}, orgMembers},
      {"org invite", "org invite ORG EMAIL...", "invite people to an organization", {}, {}, orgInvite},
      {"org confirm", "org confirm ORG EMAIL", "make an invitee who accepted a member", {}, {}, orgConfirm},
      {"org accept", "org accept ORG_ID INVITE_ID", "accept an invitation with its confirmation code", {}, {}, acceptInvite},
      {"vault create", "vault create ORG NAME [--member EMAIL]... [--reader EMAIL]... [--group GROUP]...",
       "create a shared vault (for yourself when nobody is named)", {}, {"member", "reader", "group"}, orgVault},
  };
}

}  // namespace qv::cli
