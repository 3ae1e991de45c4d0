// The App's organization operations: every change is made on a copy, uploaded, re-applied to a fresh
// copy after a revision conflict, and only the server's answer enters the state.

#include <algorithm>

#include "app_support.hpp"
#include "quorvane/app/app.hpp"
#include "quorvane/encoding/text.hpp"
#include "quorvane/encoding/translate.hpp"

namespace qv {
namespace {

// Refuses a missing account as well as a locked one, with the caller's message. The result refers
// into the state, so code that goes on to await clones the account first. Several callers drop the
// result and use the call purely as an early check.
const Account& unlockedAccount(const std::optional<Account>& account, const char* message) {
  if (!account || account->locked()) throw Failure(message);
  return *account;
}

}  // namespace

// The common path for changes to an organization. The transform may run several times, each time
// on a new clone, so it must not build on what an earlier run left in its captures. An exception
// from the transform itself ends the update without a retry, and the state keeps the organization
// it had.
Task<Org> App::updateOrg(std::string id, std::function<Task<void>(Org&)> transform) {
  // A revision conflict fetches the organization and applies the change afresh after a pause, a bounded
  // number of times.
  for (int attempt = 0;; ++attempt) {
    // Looked up anew on each attempt, because fetchOrg has brought in a newer organization after a
    // conflict, and clones of the old one would be refused again.
    const Org* current = getOrg(id);
    if (current == nullptr) fail(ErrorCode::NOT_FOUND, "Organization not found.");
    Org copy = clone(*current);
    co_await transform(copy);
    std::optional<Org> stored;
    try {
      stored = co_await api_.updateOrg(copy);
    } catch (const Err& e) {
      // The last permitted attempt rethrows the conflict: with a bound of 3, attempts 0 and 1 are
      // retried and a conflict in attempt 2 reaches the caller. Other errors are passed on at
      // once.
      if (!e.is(ErrorCode::OUTDATED_REVISION) || attempt + 1 >= detail::kMaxRevisionRetries) throw;
    }
    // An empty result here means a conflict that may be retried. The pause and the fetch stand
    // outside the handler because co_await is not allowed inside one.
    if (!stored) {
      co_await detail::backoff(executor_, attempt);
      (void)co_await fetchOrg(id);
      continue;
    }
    // The state gets a clone because the server's answer itself is moved out to the caller.
    putOrg(clone(*stored));
    co_await save();
    co_return std::move(*stored);
  }
}

// Only the id is used from the server's answer to the creation; the organization returned is the
// one fetched after the account has been refreshed.
Task<Org> App::createOrg(std::string name) {
  Org draft;
  draft.name = std::move(name);
  const Org created = co_await api_.createOrg(draft);
  co_await fetchAccount();
  co_return co_await fetchOrg(created.id);
}

Task<void> App::deleteOrg(std::string id) {
  co_await api_.deleteOrg(id);
  co_await synchronize();
}

// Makes one invite per address and replaces the pending invites for the same addresses. The lock
// check comes first so that a locked account fails before updateOrg starts.
Task<std::vector<Invite>> App::createInvites(std::string orgId, std::vector<std::string> emails,
                                             InvitePurpose purpose) {
  (void)unlockedAccount(state_.account, "App needs to be logged in and unlocked to create an invite!");
  // Shared between the function, which updateOrg owns by then, and the return statement below.
  auto made = std::make_shared<std::vector<Invite>>();
  std::function<Task<void>(Org&)> change = [this, emails, purpose, made](Org& org) -> Task<void> {
    const Account account = clone(*state_.account);
    co_await org.unlockAsync(account);
    // A retry after a conflict makes new invites for the new copy; those of the failed attempt
    // must not be returned or added along with them.
    made->clear();
    for (const std::string& email : emails) {
      Invite invite(email, purpose);
      co_await invite.initializeAsync(org, account);
      made->push_back(std::move(invite));
    }
    // The old invites are removed before the new ones are added, since the test goes by address
    // and would remove the new ones as well.
    std::erase_if(org.invites, [&](const Invite& existing) {
      return std::find(emails.begin(), emails.end(), existing.email) != emails.end();
    });
    for (const Invite& invite : *made) org.invites.push_back(clone(invite));
  };
  (void)co_await updateOrg(std::move(orgId), std::move(change));
  co_return std::move(*made);
}

// Turns every exception into an empty result, so a caller cannot tell an unknown invite from a
// failed request.
Task<std::optional<Invite>> App::getInvite(std::string orgId, std::string inviteId) {
  GetInviteParams params;
  params.org = std::move(orgId);
  params.id = std::move(inviteId);
  try {
    co_return co_await api_.getInvite(params);
  } catch (...) {
    co_return std::nullopt;
  }
}

// Reads the code out of a pending invite. The account unlocks a copy of the organization, the
// organization's invitesKey unlocks a copy of the invite, and the secret's bytes are returned as
// text. The unlocked copies are local, so the organization in the state does not become unlocked
// through this. Ownership is checked before anything is opened.
Task<std::string> App::inviteCode(std::string orgId, std::string inviteId) {
  const Account& self =
      unlockedAccount(state_.account, "App needs to be logged in and unlocked to show an invite's code!");
  const Org* current = getOrg(orgId);
  if (current == nullptr) fail(ErrorCode::NOT_FOUND, "Organization not found.");
  const Invite* pending = current->getInvite(inviteId);
  if (pending == nullptr) fail(ErrorCode::NOT_FOUND, "Invitation not found.");
  if (!current->isOwner(self))
    fail(ErrorCode::INSUFFICIENT_PERMISSIONS, "Only the organization's owner can see confirmation codes.");
  Org opened = clone(*current);
  const Account account = clone(self);
  co_await opened.unlockAsync(account);
  Invite invite = clone(*pending);
  invite.unlock(opened.invitesKey);
  const SecretBytes& secret = invite.secret();
  co_return std::string(reinterpret_cast<const char*>(secret.data()), secret.size());
}

// Returns false without contacting the server if there is no account or if acceptAsync rejects the
// secret. The invite is taken by value: accepting changes this copy, and that copy is what gets
// uploaded.
Task<bool> App::acceptInvite(Invite invite, std::string secret) {
  if (!state_.account) co_return false;
  const Account account = clone(*state_.account);
  if (!co_await invite.acceptAsync(account, secret)) co_return false;
  co_await api_.acceptInvite(invite);
  co_return true;
}

// Admits the person who accepted an invite. A local copy of the organization is unlocked for its
// invitesKey, the invitee's details are verified, and the invite passed in is compared with the
// one the organization holds. Only then does updateOrg change the membership, so a failed check
// uploads nothing.
Task<OrgMember> App::confirmInvite(Invite invite) {
  const Account& owner =
      unlockedAccount(state_.account, "App needs to be logged in and unlocked to confirm an invite!");
  const std::string orgId = invite.org ? invite.org->id : std::string();
  const Org* current = getOrg(orgId);
  if (current == nullptr) fail(ErrorCode::NOT_FOUND, "Organization not found.");
  Org opened = clone(*current);
  const Account account = clone(owner);
  co_await opened.unlockAsync(account);
  invite.unlock(opened.invitesKey);
  if (!invite.invitee || !co_await invite.verifyInviteeAsync())
    throw Err(ErrorCode::VERIFICATION_ERROR, "Failed to verify invitee information!");
  const InviteeInfo invitee = *invite.invitee;
  // Only the invitation this organization issued admits anyone, only the address it was made for, and
  // only for its purpose: a membership to confirm needs the member it names.
  const auto issued = std::find_if(opened.invites.begin(), opened.invites.end(),
                                   [&](const Invite& candidate) { return candidate.id == invite.id; });
  if (issued == opened.invites.end())
    fail(ErrorCode::NOT_FOUND, "This invitation does not exist (any more).");
  if (toLowerCase(invitee.email) != toLowerCase(issued->email) ||
      toLowerCase(invite.email) != toLowerCase(issued->email))
    throw Err(ErrorCode::VERIFICATION_ERROR,
              "The invitation was accepted by another address than the one invited.");
  if (invite.purpose != issued->purpose)
    throw Err(ErrorCode::VERIFICATION_ERROR,
              "The invitation's purpose does not match the one it was issued for.");
  if (issued->purpose == InvitePurpose::ConfirmMembership && opened.getMember(issued->email) == nullptr)
    throw Err(ErrorCode::VERIFICATION_ERROR, "There is no membership to confirm for " + issued->email + ".");
  const std::string inviteId = invite.id;
  std::function<Task<void>(Org&)> change = [this, invitee, inviteId](Org& org) -> Task<void> {
    const Account self = clone(*state_.account);
    // The copy unlocked above is not the one being changed: updateOrg hands in a new clone on each
    // attempt, which has to be unlocked for itself.
    co_await org.unlockAsync(self);
    // A member confirmed again (after new keys or a recovery) keeps the role it had.
    const OrgMember* existing = org.getMember(invitee.email);
    // An existing role is kept unless it is Owner; an existing Owner, like a new member, gets the
    // Member role, so confirming an invite cannot hand out ownership.
    const OrgRole role =
        existing != nullptr && existing->role != OrgRole::Owner ? existing->role : OrgRole::Member;
    org.addOrUpdateMember(invitee.accountId, invitee.name, invitee.email, invitee.publicKey,
                          invitee.orgSignature, role);
    // The invite is removed in the same update that adds the member, so both reach the server in
    // one upload and no used invite is left pending.
    org.removeInvite(inviteId);
  };
  const Org stored = co_await updateOrg(orgId, std::move(change));
  // The member is read from the organization the server returned, so the caller sees what was
  // stored.
  const OrgMember* member = stored.getMember(invitee.email);
  if (member == nullptr) fail(ErrorCode::NOT_FOUND, "Member not found.");
  co_return *member;
}

Task<void> App::deleteInvite(std::string orgId, std::string inviteId) {
  std::function<Task<void>(Org&)> change = [inviteId](Org& org) -> Task<void> {
    org.removeInvite(inviteId);
    co_return;
  };
  (void)co_await updateOrg(std::move(orgId), std::move(change));
}

// Invites provisioned members of the organizations this account owns if no invite for their
// address is pending. That test makes repeated calls harmless: a member invited by one run is
// skipped by the next while the invite stands. A locked or missing account makes it do nothing.
Task<void> App::autoHandleInvites() {
  if (!state_.account || state_.account->locked()) co_return;
  // Ids are collected instead of pointers because createInvites replaces organizations in the
  // state while the second loop is still running. For the same reason each organization is looked
  // up again there.
  std::vector<std::string> owned;
  for (const Org& org : orgs())
    if (org.isOwner(*state_.account)) owned.push_back(org.id);
  for (const std::string& id : owned) {
    const Org* org = getOrg(id);
    if (org == nullptr) continue;
    std::vector<std::string> emails;
    for (const OrgMember& member : org->members) {
      if (member.status != OrgMemberStatus::Provisioned) continue;
      const bool invited = std::any_of(org->invites.begin(), org->invites.end(),
                                       [&](const Invite& invite) { return invite.email == member.email; });
      if (!invited) emails.push_back(member.email);
    }
    if (!emails.empty()) (void)co_await createInvites(id, std::move(emails), InvitePurpose::JoinOrg);
  }
}

// Applies only the changes that are set. Vaults and groups are edited directly, while a new role
// or status goes through addOrUpdateMember on an unlocked organization. The result is read from
// the server's answer.
Task<OrgMember> App::updateMember(std::string orgId, std::string email, MemberChanges changes) {
  (void)unlockedAccount(state_.account,
                        "App needs to be logged in and unlocked to update an organization member!");
  std::function<Task<void>(Org&)> change = [this, email, changes](Org& org) -> Task<void> {
    OrgMember* member = org.getMember(email);
    if (member == nullptr) fail(ErrorCode::NOT_FOUND, "Member not found.");
    if (changes.vaults) member->vaults = *changes.vaults;
    if (changes.groups) {
      // The given groups replace the member's present ones: the member is taken out of each group
      // and then added to the named ones. An empty list therefore removes the member from every
      // group, and names that match no group have no effect.
      for (Group& group : org.groups)
        std::erase_if(group.members, [&](const GroupMember& m) { return m.email == email; });
      for (const std::string& name : *changes.groups) {
        for (Group& group : org.groups)
          if (group.name == name) group.members.push_back(GroupMember{email, member->accountId});
      }
    }
    // A role or status equal to the present one does not count as a change, which spares the
    // unlock.
    const bool roleChanged = changes.role && *changes.role != member->role;
    const bool statusChanged = changes.status && *changes.status != member->status;
    if (roleChanged || statusChanged) {
      const Account self = clone(*state_.account);
      co_await org.unlockAsync(self);
      // The member is looked up again after the unlock rather than trusting a pointer taken before
      // it.
      member = org.getMember(email);
      // Whichever of role and status was not given is filled in from the member, so changing one
      // leaves the other as it is.
      org.addOrUpdateMember(member->accountId, member->name, member->email, member->publicKey,
                            member->orgSignature, changes.role.value_or(member->role),
                            changes.status.value_or(member->status));
    }
  };
  const Org stored = co_await updateOrg(std::move(orgId), std::move(change));
  const OrgMember* member = stored.getMember(email);
  if (member == nullptr) fail(ErrorCode::NOT_FOUND, "Member not found.");
  co_return *member;
}

// The check up front reports a locked account before any work starts; the unlock inside the
// function is still needed because each attempt works on a new clone.
Task<void> App::removeMember(std::string orgId, std::string email) {
  (void)unlockedAccount(state_.account,
                        "App needs to be logged in and unlocked to remove a organization member!");
  std::function<Task<void>(Org&)> change = [this, email](Org& org) -> Task<void> {
    const Account self = clone(*state_.account);
    co_await org.unlockAsync(self);
    org.removeMember(email);
  };
  (void)co_await updateOrg(std::move(orgId), std::move(change));
}

// Follows the same pattern as removeMember, with makeOwner as the step that needs the unlocked
// organization.
Task<void> App::transferOwnership(std::string orgId, std::string email) {
  (void)unlockedAccount(state_.account,
                        "App needs to be logged in and unlocked to transfer an organizations ownership!");
  std::function<Task<void>(Org&)> change = [this, email](Org& org) -> Task<void> {
    const Account self = clone(*state_.account);
    co_await org.unlockAsync(self);
    org.makeOwner(email);
  };
  (void)co_await updateOrg(std::move(orgId), std::move(change));
}

// Refuses the name "new" in any mix of upper and lower case. The group returned is the one built
// here, not a copy read back from the server.
Task<Group> App::createGroup(std::string orgId, std::string name, std::vector<GroupMember> members,
                             std::vector<VaultAssignment> vaults) {
  if (toLowerCase(name) == "new") throw Failure(translate("This group name is not available!"));
  Group group;
  group.name = name;
  group.members = std::move(members);
  group.vaults = std::move(vaults);
  std::function<Task<void>(Org&)> change = [group](Org& org) -> Task<void> {
    // The check for a duplicate sits inside the function so that a retry repeats it on the fetched
    // organization, where someone else may have added the same name meanwhile.
    if (org.getGroup(group.name) != nullptr) throw Failure("A group with this name already exists!");
    org.groups.push_back(group);
    co_return;
  };
  (void)co_await updateOrg(std::move(orgId), std::move(change));
  co_return group;
}

Task<Group> App::updateGroup(std::string orgId, std::string name, GroupChanges changes) {
  std::function<Task<void>(Org&)> change = [name, changes](Org& org) -> Task<void> {
    auto it =
        std::find_if(org.groups.begin(), org.groups.end(), [&](const Group& g) { return g.name == name; });
    if (it == org.groups.end()) throw Failure("Group not found!");
    // Passing the group's present name is not a conflict with itself; only a name that differs and
    // is already taken is refused. The check precedes the assignments, so a refusal leaves the
    // copy unchanged.
    if (changes.name && *changes.name != name && org.getGroup(*changes.name) != nullptr)
      throw Failure("Another group with this name already exists!");
    if (changes.name) it->name = *changes.name;
    if (changes.members) it->members = *changes.members;
    if (changes.vaults) it->vaults = *changes.vaults;
    co_return;
  };
  const Org stored = co_await updateOrg(std::move(orgId), std::move(change));
  // After a rename the group can only be found under its new name; without one the old name still
  // applies.
  const Group* group = stored.getGroup(changes.name.value_or(name));
  if (group == nullptr) throw Failure("Group not found!");
  co_return *group;
}

// Sets the vault's name and replaces its whole list of assignments. Groups and members missing
// from the selections lose the vault: if group A had it and only group B is selected, A's entry is
// removed and B's added. Selections that match no group or member have no effect.
Task<void> App::updateVaultAccess(std::string orgId, std::string vaultId, std::string vaultName,
                                  std::vector<MemberSelection> members, std::vector<GroupSelection> groups) {
  if (members.empty() && groups.empty()) throw Failure("You have to assign at least one member or group!");
  std::function<Task<void>(Org&)> change = [vaultId, vaultName, members, groups](Org& org) -> Task<void> {
    for (OrgVaultEntry& entry : org.vaults)
      if (entry.id == vaultId) entry.name = vaultName;
    for (Group& group : org.groups) {
      // Removing the old assignment first also prevents a second entry for the same vault when
      // only the readonly flag changes.
      std::erase_if(group.vaults, [&](const VaultAssignment& v) { return v.id == vaultId; });
      for (const GroupSelection& selection : groups)
        if (selection.name == group.name)
          group.vaults.push_back(VaultAssignment{vaultId, selection.readonly});
    }
    for (OrgMember& member : org.members) {
      std::erase_if(member.vaults, [&](const VaultAssignment& v) { return v.id == vaultId; });
      for (const MemberSelection& selection : members)
        if (selection.email == member.email)
          member.vaults.push_back(VaultAssignment{vaultId, selection.readonly});
    }
    co_return;
  };
  (void)co_await updateOrg(std::move(orgId), std::move(change));
  // The caller does not wait for the synchronisation; the updated organization is already in the
  // state at this point.
  runInBackground(synchronize());
}

// Gives the organization new keys with this account as the only accessor. The other members are
// suspended and each gets an invite to confirm the membership, which confirmInvite later handles.
// As the function runs under updateOrg, a retry generates keys and invites afresh.
Task<Org> App::rotateOrgKeys(std::string orgId) {
  std::function<Task<void>(Org&)> change = [this](Org& org) -> Task<void> {
    const Account self = unlockedAccount(state_.account, "App needs to be unlocked first");
    // The old encrypted data is dropped before the accessors are replaced and new keys are
    // generated.
    org.encryptedData.reset();
    std::vector<AccessorSubject> subjects{self.subject()};
    co_await org.updateAccessorsAsync(std::move(subjects));
    co_await org.generateKeysAsync();
    // Earlier invites are discarded, and the new ones are initialised only after the keys have
    // been generated, so they belong to the new keys.
    org.invites.clear();
    for (OrgMember& member : org.members) {
      // This account is left out of the suspension; it is entered again below as active owner.
      if (member.accountId && *member.accountId == self.id) continue;
      member.status = OrgMemberStatus::Suspended;
      Invite invite(member.email, InvitePurpose::ConfirmMembership);
      co_await invite.initializeAsync(org, self);
      org.invites.push_back(std::move(invite));
    }
    // The signature covers the new public key, so it has to be made after generateKeysAsync.
    const Bytes signature = self.signOrg(org.id, *org.publicKey);
    org.addOrUpdateMember(self.id, self.name, self.email, self.publicKey, signature, OrgRole::Owner,
                          OrgMemberStatus::Active);
  };
  co_return co_await updateOrg(std::move(orgId), std::move(change));
}

}  // namespace qv
