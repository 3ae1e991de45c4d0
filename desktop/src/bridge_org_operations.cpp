// The operations of the page: Organizations: members, groups, vaults and invitations. The views read an
// organization through `orgDetail` (public data only: no key of the organization ever leaves here) and
// change it through one operation per App organization operation.

#include <algorithm>
#include <set>

#include "bridge_args.hpp"
#include "quorvane/encoding/encoding.hpp"
#include "quorvane/encoding/error.hpp"
#include "quorvane/encoding/text.hpp"
#include "quorvane/model/account.hpp"
#include "quorvane/model/org.hpp"

namespace qv::desktop {
namespace {

// The longest e-mail address, group name, vault name and id the views send, in bytes.
constexpr std::size_t kEmailLength = 1024;
constexpr std::size_t kNameLength = 1024;
constexpr std::size_t kIdLength = 256;
// An organization name of at most ORG_NAME_MAX_LENGTH UTF-16 units takes at most three bytes per unit.
constexpr std::size_t kOrgNameBytes = ORG_NAME_MAX_LENGTH * 3;
// The most addresses one invitation request holds (the invite dialog's limit).
constexpr std::size_t kMaxInvites = 50;

// The role as the views spell it. Owner and Admin have words of their own and every other value
// reads as "member", so a role added to the enum would show as a plain member until it gets a case
// here.
std::string_view roleText(OrgRole role) {
  switch (role) {
    case OrgRole::Owner: return "owner";
    case OrgRole::Admin: return "admin";
    default: return "member";
  }
}

// Turns a missing account into INVALID_SESSION, so callers can use the result without a test. It
// hands back a reference, not a copy.
const Account& requireAccount(const App& app) {
  const auto& account = app.state().account;
  if (!account) throw Err(ErrorCode::INVALID_SESSION, "You need to be logged in.");
  return *account;
}

// Turns the null pointer of an unknown id into NOT_FOUND. The result is a reference to what the
// app holds, so code that awaits a fetch looks the organization up again afterwards, as the
// orgDetail and confirmInvite operations do.
const Org& requireOrg(const App& app, const std::string& id) {
  const Org* org = app.getOrg(id);
  if (org == nullptr) throw Err(ErrorCode::NOT_FOUND, "Organization not found.");
  return *org;
}

// Reads a list argument in the order given, repeats included; callers drop the repeats themselves.
// A missing argument and an empty list both come back empty, so operations that treat the two
// differently test `args.find` first.
std::vector<std::string> textList(const Json& args, std::string_view name) {
  std::vector<std::string> out;
  const Json* list = args.find(name);
  if (list == nullptr || !list->isArray()) return out;
  for (const Json& e : list->asArray()) out.push_back(e.asString());
  return out;
}

// An exact comparison, so texts that differ in case count as different. The scan is linear.
bool has(const std::vector<std::string>& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// Vault assignments from two lists: the vault ids, and those of them that may be written.
std::vector<VaultAssignment> assignments(const Org& org, const std::vector<std::string>& ids,
                                         const std::vector<std::string>& writable) {
  std::vector<VaultAssignment> out;
  for (const std::string& id : ids) {
    // One unknown id refuses the whole request: the error leaves before any assignment is
    // returned, so a caller never gets a partial list.
    if (std::none_of(org.vaults.begin(), org.vaults.end(), [&](const OrgVaultEntry& v) { return v.id == id; }))
      throw Err(ErrorCode::BAD_REQUEST, "Unknown vault \"" + id + "\".");
    // Skipping a repeated id loses nothing, because the flag below depends on the id alone and
    // would come out the same the second time.
    if (std::any_of(out.begin(), out.end(), [&](const VaultAssignment& a) { return a.id == id; })) continue;
    // Read-only unless the id is also in `writable`. For ids a, b, a and writable b, c the result
    // is a (read-only) and b (writable); c is ignored, since being writable does not by itself
    // assign a vault.
    out.push_back(VaultAssignment{id, !has(writable, id)});
  }
  return out;
}

// Group entries for members named by e-mail address (each must be a member).
std::vector<GroupMember> groupMembers(const Org& org, const std::vector<std::string>& emails) {
  std::vector<GroupMember> out;
  for (const std::string& email : emails) {
    const OrgMember* member = org.getMember(email);
    if (member == nullptr) throw Err(ErrorCode::BAD_REQUEST, "Unknown member \"" + email + "\".");
    if (std::any_of(out.begin(), out.end(), [&](const GroupMember& m) { return m.email == email; })) continue;
    // The address and account id are copied from the member's own record, so the entry holds them
    // as the organization has them and not as the request spelled them.
    out.push_back(GroupMember{member->email, member->accountId});
  }
  return out;
}

// Members chosen for a vault, each with its read-only flag. Lookup, the error for an unknown
// address and the removal of repeats come from `groupMembers`; the flag then compares the member's
// stored address with `writable`. With emails x, y and writable y, x is read-only and y may write.
std::vector<MemberSelection> memberSelections(const Org& org, const std::vector<std::string>& emails,
                                              const std::vector<std::string>& writable) {
  std::vector<MemberSelection> out;
  for (const GroupMember& m : groupMembers(org, emails)) out.push_back(MemberSelection{m.accountId, m.email, !has(writable, m.email)});
  return out;
}

// The same for groups, which are known by name: an unknown name throws, a repeated one is taken
// once, and a name found only in `writable` selects nothing.
std::vector<GroupSelection> groupSelections(const Org& org, const std::vector<std::string>& names,
                                            const std::vector<std::string>& writable) {
  std::vector<GroupSelection> out;
  for (const std::string& name : names) {
    if (org.getGroup(name) == nullptr) throw Err(ErrorCode::BAD_REQUEST, "Unknown group \"" + name + "\".");
    if (std::any_of(out.begin(), out.end(), [&](const GroupSelection& g) { return g.name == name; })) continue;
    out.push_back(GroupSelection{name, !has(writable, name)});
  }
  return out;
}

// Assignments as rows of id and read-only flag, for members and groups alike. The vault's name is
// left out; a view finds it by id in the organization's `vaults` list. No assignments give an
// empty array, not null.
Json assignmentRows(const std::vector<VaultAssignment>& vaults) {
  Json out = Json::array();
  for (const VaultAssignment& a : vaults) {
    Json v = Json::object();
    v["id"] = a.id;
    v["readonly"] = a.readonly;
    out.push_back(std::move(v));
  }
  return out;
}

// One invitation for the views, used by the organization's detail, createInvites and getInvite.
// Fields are copied one by one, so a field added to Invite stays out until it is named here. The
// confirmation code is not among them; the owner asks for it through inviteCode.
Json inviteRow(const Invite& invite) {
  Json i = Json::object();
  i["id"] = invite.id;
  i["email"] = invite.email;
  i["purpose"] = std::string(toWire(invite.purpose));
  i["created"] = invite.created.toISOString();
  i["expires"] = invite.expires.toISOString();
  // Both flags are worked out while the row is built, so a row the view keeps does not change when
  // the invitation later expires or is accepted.
  i["expired"] = invite.expired();
  i["accepted"] = invite.accepted();
  // The key is set in both branches, null when there is no inviter, so a view can test the value
  // without first testing for the key. The invitee below follows the same rule.
  if (invite.invitedBy) {
    Json by = Json::object();
    by["name"] = invite.invitedBy->name;
    by["email"] = invite.invitedBy->email;
    i["invitedBy"] = std::move(by);
  } else {
    i["invitedBy"] = Json();
  }
  if (invite.invitee) {
    Json who = Json::object();
    who["name"] = invite.invitee->name;
    who["email"] = invite.invitee->email;
    i["invitee"] = std::move(who);
  } else {
    i["invitee"] = Json();
  }
  return i;
}

// An organization as its views show it: members with their groups and direct vaults, groups, vaults with
// who has access, invitations; and what the account may do in it.
Json orgDetail(const App& app, const Org& org) {
  const Account& account = requireAccount(app);
  Json out = Json::object();
  out["id"] = org.id;
  out["name"] = org.name;
  out["revision"] = org.revision;
  // These three flags describe the logged-in account, not the members listed below. They only
  // inform the views: each operation that needs a role checks it again through `requireAdmin` or
  // `requireOwner`.
  out["isOwner"] = org.isOwner(account);
  out["isAdmin"] = org.isAdmin(account);
  out["isSuspended"] = org.isSuspended(account);
  Json directory = Json::object();
  directory["syncProvider"] = org.directory.syncProvider;
  // What the directory is given: the owner alone copies them into it.
  const bool owner = org.isOwner(account);
  // Both fields are present for every reader and are empty strings when the account is not the
  // owner or no SCIM data is set. The condition is tested before `scim` is dereferenced. The token
  // is a secret, so the owner test must stay on both lines.
  directory["scimUrl"] = owner && org.directory.scim ? Json(org.directory.scim->url) : Json("");
  directory["scimToken"] = owner && org.directory.scim ? Json(org.directory.scim->secretToken) : Json("");
  out["directory"] = std::move(directory);

  Json members = Json::array();
  for (const OrgMember& member : org.members) {
    Json m = Json::object();
    m["email"] = member.email;
    m["name"] = member.name;
    // An absent account id, like an absent public key below, becomes null and not an empty text.
    m["accountId"] = member.accountId ? Json(*member.accountId) : Json();
    m["role"] = std::string(roleText(member.role));
    m["status"] = std::string(toWire(member.status));
    m["publicKey"] = member.publicKey ? Json(bytesToBase64(*member.publicKey)) : Json();
    Json groups = Json::array();
    for (const Group* group : org.getGroupsForMember(member)) groups.push_back(Json(group->name));
    m["groups"] = std::move(groups);
    // Only the vaults assigned to the member directly. Those reached through a group are found by
    // following the member's `groups` to the `vaults` of each group.
    m["vaults"] = assignmentRows(member.vaults);
    members.push_back(std::move(m));
  }
  out["members"] = std::move(members);

  Json groups = Json::array();
  for (const Group& group : org.groups) {
    Json g = Json::object();
    g["name"] = group.name;
    Json entries = Json::array();
    for (const GroupMember& entry : group.members) {
      Json e = Json::object();
      e["email"] = entry.email;
      e["accountId"] = entry.accountId ? Json(*entry.accountId) : Json();
      entries.push_back(std::move(e));
    }
    g["members"] = std::move(entries);
    g["vaults"] = assignmentRows(group.vaults);
    groups.push_back(std::move(g));
  }
  out["groups"] = std::move(groups);

  Json vaults = Json::array();
  for (const OrgVaultEntry& vault : org.vaults) {
    Json v = Json::object();
    v["id"] = vault.id;
    v["name"] = vault.name;
    // Assignments are stored with members and groups, so who can open a vault is found by
    // searching both for the vault's id. The work grows with vaults times members times
    // assignments.
    Json withMembers = Json::array();
    for (const OrgMember& member : org.members) {
      for (const VaultAssignment& a : member.vaults) {
        if (a.id != vault.id) continue;
        Json e = Json::object();
        e["email"] = member.email;
        e["name"] = member.name;
        e["readonly"] = a.readonly;
        withMembers.push_back(std::move(e));
        // Stops at the first match, so a member appears at most once for each vault, with the flag
        // of that assignment.
        break;
      }
    }
    v["members"] = std::move(withMembers);
    // Groups are listed beside the members and not expanded into them: someone who reaches the
    // vault only through a group is missing from `members` above.
    Json withGroups = Json::array();
    for (const Group& group : org.groups) {
      for (const VaultAssignment& a : group.vaults) {
        if (a.id != vault.id) continue;
        Json e = Json::object();
        e["name"] = group.name;
        e["readonly"] = a.readonly;
        withGroups.push_back(std::move(e));
        break;
      }
    }
    v["groups"] = std::move(withGroups);
    vaults.push_back(std::move(v));
  }
  out["vaults"] = std::move(vaults);

  // The key is there for admins too; one who is not the owner gets an empty array, which looks the
  // same as an organization without invitations.
  Json invites = Json::array();
  // Invitations are the owner's business alone.
  if (owner)
    for (const Invite& invite : org.invites) invites.push_back(inviteRow(invite));
  out["invites"] = std::move(invites);
  return out;
}

// The views of an organization are for its admins; its invitations and settings for its owner.
const Org& requireAdmin(const App& app, const std::string& id) {
  // The organization is looked up first, so an unknown id answers NOT_FOUND before the session or
  // the role is considered. The owner has to pass this check as well: the orgDetail and
  // updateMember operations call it and only then ask whether the account is the owner.
  const Org& org = requireOrg(app, id);
  if (!org.isAdmin(requireAccount(app)))
    throw Err(ErrorCode::INSUFFICIENT_PERMISSIONS, "Only admins of this organization can do this.");
  return org;
}

// Most callers ignore the returned organization and call this for its exceptions alone. It has to
// run before the request it guards.
const Org& requireOwner(const App& app, const std::string& id) {
  const Org& org = requireOrg(app, id);
  if (!org.isOwner(requireAccount(app)))
    throw Err(ErrorCode::INSUFFICIENT_PERMISSIONS, "Only the owner of this organization can do this.");
  return org;
}

// Empty when no purpose was given, which leaves the default to the caller; createInvites takes
// JoinOrg.
std::optional<InvitePurpose> purposeArg(const Json& args) {
  const std::optional<std::string> text = optStr(args, "purpose");
  if (!text) return std::nullopt;
  return fromWire<InvitePurpose>(std::string_view(*text));
}

}  // namespace

// Builds the table of operations: each entry has a name, the rules for its arguments and a
// coroutine that handles it. The handlers take the bridge and the arguments by reference and some
// read them after an await, so both must stay alive until the task has finished. The handlers
// capture nothing, so they do not depend on the locals of this function.
std::vector<BridgeOperation> orgBridgeOperations() {
  using T = ArgType;
  // A rule gives the name, the type, whether the argument may be left out, the texts it may take
  // (empty for no such limit) and the greatest length. These two are shared because so many
  // operations take them.
  const ArgRule orgId{"orgId", T::String, false, {}, kIdLength};
  const ArgRule email{"email", T::String, false, {}, kEmailLength};
  return {
      // An organization as its views show it (fetched anew when `fetch`).
      {"orgDetail", {orgId, {"fetch", T::Boolean, true}}, [](Bridge& b, const Json& args) -> Task<Json> {
         const std::string id = str(args, "orgId");
         // Checked against the organization the app already holds, so an account that is not an
         // admin causes no fetch.
         requireAdmin(b.app(), id);
         if (optBool(args, "fetch").value_or(false)) (void)co_await b.app().fetchOrg(id);
         // Looked up anew after the await, because the fetch may have replaced or dropped the
         // organization; if it is gone this answers NOT_FOUND.
         co_return orgDetail(b.app(), requireOrg(b.app(), id));
       }},
      {"createOrg", {{"name", T::String, false, {}, kOrgNameBytes}}, [](Bridge& b, const Json& args) -> Task<Json> {
         // Trimmed before the tests, so a name of spaces alone counts as empty and outer spaces do
         // not use up the length.
         const std::string name(trim(str(args, "name")));
         if (name.empty()) throw Err(ErrorCode::BAD_REQUEST, "Please enter an organization name!");
         // The argument rule limits bytes, this limits UTF-16 units. An ASCII name that just fits
         // the rule has three times the units allowed and is stopped here.
         if (utf16Length(name) > ORG_NAME_MAX_LENGTH)
           throw Err(ErrorCode::BAD_REQUEST, "The organization name is too long.");
         const Org org = co_await b.app().createOrg(name);
         Json out = Json::object();
         out["id"] = org.id;
         co_return out;
       }},
      {"deleteOrg", {orgId}, [](Bridge& b, const Json& args) -> Task<Json> {
         // Throws before the request is made; the returned reference is not needed.
         requireOwner(b.app(), str(args, "orgId"));
         co_await b.app().deleteOrg(str(args, "orgId"));
         co_return nothing();
       }},
      {"renameOrg", {orgId, {"name", T::String, false, {}, kOrgNameBytes}}, [](Bridge& b, const Json& args) -> Task<Json> {
         requireOwner(b.app(), str(args, "orgId"));
         const std::string name(trim(str(args, "name")));
         if (name.empty()) throw Err(ErrorCode::BAD_REQUEST, "Please enter a name!");
         if (utf16Length(name) > ORG_NAME_MAX_LENGTH)
           throw Err(ErrorCode::BAD_REQUEST, "The organization name is too long.");
         // The change is passed as a function that `updateOrg` applies to the organization it
         // supplies, so nothing here edits the app's copy directly. The text is captured by value,
         // but a coroutine lambda reads its captures through the closure, so the closure must
         // outlive the task; it is therefore moved into `updateOrg`.
         std::function<Task<void>(Org&)> rename = [name](Org& org) -> Task<void> {
           org.name = name;
           co_return;
         };
         (void)co_await b.app().updateOrg(str(args, "orgId"), std::move(rename));
         co_return nothing();
       }},
      // Directory sync through SCIM on (both sync switches on) or off.
      {"setDirectorySync", {orgId, {"enabled", T::Boolean}}, [](Bridge& b, const Json& args) -> Task<Json> {
         requireOwner(b.app(), str(args, "orgId"));
         // Dereferenced without a null test because the rule above makes the argument required.
         const bool enabled = args.find("enabled")->asBool();
         std::function<Task<void>(Org&)> apply = [enabled](Org& org) -> Task<void> {
           org.directory.syncProvider = enabled ? "scim" : "none";
           // Turning sync off changes only the provider and leaves the two switches as they were.
           // Turning it on sets both, whatever they were before.
           if (enabled) {
             org.directory.syncGroups = true;
             org.directory.syncMembers = true;
           }
           co_return;
         };
         (void)co_await b.app().updateOrg(str(args, "orgId"), std::move(apply));
         co_return nothing();
       }},
      {"rotateOrgKeys", {orgId}, [](Bridge& b, const Json& args) -> Task<Json> {
         requireOwner(b.app(), str(args, "orgId"));
         (void)co_await b.app().rotateOrgKeys(str(args, "orgId"));
         co_return nothing();
       }},
      // Invites addresses (replacing earlier invitations to them); answers the new invitations.
      {"createInvites",
       {orgId, {"emails", T::TextList, false, {}, kEmailLength},
        {"purpose", T::String, true, {"join_org", "confirm_membership"}}},
       [](Bridge& b, const Json& args) -> Task<Json> {
         requireOwner(b.app(), str(args, "orgId"));
         std::vector<std::string> emails;
         // Cleans the list before it is judged: " a@x ", "a@x" and a blank entry leave the one
         // address a@x. Addresses that differ only in case stay separate.
         for (const std::string& e : textList(args, "emails")) {
           const std::string address(trim(e));
           if (!address.empty() && !has(emails, address)) emails.push_back(address);
         }
         if (emails.empty()) throw Err(ErrorCode::BAD_REQUEST, "Please enter at least one email address!");
         // Counts what is left after cleaning, so 60 entries of which 15 are repeats give 45
         // addresses and pass the limit of 50.
         if (emails.size() > kMaxInvites)
           throw Err(ErrorCode::BAD_REQUEST,
                     "You have entered too many email addresses! Please delete some before submitting!");
         const std::vector<Invite> invites = co_await b.app().createInvites(
             str(args, "orgId"), std::move(emails), purposeArg(args).value_or(InvitePurpose::JoinOrg));
         Json list = Json::array();
         for (const Invite& invite : invites) list.push_back(inviteRow(invite));
         Json out = Json::object();
         out["invites"] = std::move(list);
         co_return out;
       }},
      // The confirmation code of a pending invitation, for the owner to pass on.
      {"inviteCode", {orgId, {"inviteId", T::String, false, {}, kIdLength}}, [](Bridge& b, const Json& args) -> Task<Json> {
         // The code comes from a request of its own, for the owner only, because invitation rows
         // do not carry it.
         requireOwner(b.app(), str(args, "orgId"));
         Json out = Json::object();
         out["code"] = co_await b.app().inviteCode(str(args, "orgId"), str(args, "inviteId"));
         co_return out;
       }},
      {"deleteInvite", {orgId, {"inviteId", T::String, false, {}, kIdLength}}, [](Bridge& b, const Json& args) -> Task<Json> {
         requireOwner(b.app(), str(args, "orgId"));
         co_await b.app().deleteInvite(str(args, "orgId"), str(args, "inviteId"));
         co_return nothing();
       }},
      // Turns an accepted invitation into a member; answers the member's e-mail address and name.
      {"confirmInvite", {orgId, {"inviteId", T::String, false, {}, kIdLength}}, [](Bridge& b, const Json& args) -> Task<Json> {
         const std::string id = str(args, "orgId");
         requireOwner(b.app(), id);
         (void)co_await b.app().fetchOrg(id);
         // Read after the fetch, because the acceptance is made by the invited account and the
         // copy held before may not show it yet. The pointer leads into the organization the app
         // holds.
         const Invite* invite = requireOrg(b.app(), id).getInvite(str(args, "inviteId"));
         if (invite == nullptr) throw Err(ErrorCode::NOT_FOUND, "Invite not found.");
         if (!invite->accepted()) throw Err(ErrorCode::BAD_REQUEST, "This invite has not been accepted yet.");
         // Passes a clone, so the call does not depend on a pointer into an organization that may
         // be replaced while it is being confirmed.
         const OrgMember member = co_await b.app().confirmInvite(clone(*invite));
         Json out = Json::object();
         out["email"] = member.email;
         out["name"] = member.name;
         co_return out;
       }},
      // An invitation addressed to the account, as the server gives it; null when it cannot be fetched.
      {"getInvite", {orgId, {"inviteId", T::String, false, {}, kIdLength}}, [](Bridge& b, const Json& args) -> Task<Json> {
         // No role is required and `requireOrg` is not used: the account asking is the one invited
         // and may not have this organization yet.
         const std::optional<Invite> invite = co_await b.app().getInvite(str(args, "orgId"), str(args, "inviteId"));
         Json out = Json::object();
         // An invitation that cannot be had is an ordinary answer here, unlike in acceptInvite,
         // where it is an error.
         if (!invite) {
           out["invite"] = Json();
           co_return out;
         }
         Json row = inviteRow(*invite);
         // Added only here, since the other rows are shown inside an organization the view already
         // knows. It is an empty text when the invitation names no organization.
         row["orgName"] = invite->org ? Json(invite->org->name) : Json("");
         out["invite"] = std::move(row);
         co_return out;
       }},
      // Accepts an invitation with its confirmation code (compared in lower case); whether the code was right.
      {"acceptInvite",
       {orgId, {"inviteId", T::String, false, {}, kIdLength}, {"code", T::String, false, {}, 256}},
       [](Bridge& b, const Json& args) -> Task<Json> {
         // Spaces and case do not matter to the person typing: " AB12 " is compared as "ab12".
         const std::string code = toLowerCase(trim(str(args, "code")));
         if (code.empty()) throw Err(ErrorCode::BAD_REQUEST, "Please enter a confirmation code!");
         const std::optional<Invite> invite = co_await b.app().getInvite(str(args, "orgId"), str(args, "inviteId"));
         if (!invite) throw Err(ErrorCode::NOT_FOUND, "Invite not found.");
         Json out = Json::object();
         // A wrong code is not an exception: it comes back as `accepted` false, and the refresh
         // below is skipped.
         out["accepted"] = co_await b.app().acceptInvite(*invite, code);
         // The menu stops listing the invitation once the server says so; the acceptance stands either way.
         if (out["accepted"].asBool()) {
           // Only `Err` is swallowed, so that a failed refresh is not reported as a failed
           // acceptance. Other exceptions still pass through.
           try {
             co_await b.app().fetchAuthInfo();
           } catch (const Err&) {
           }
         }
         co_return out;
       }},
      // Saves a member's direct vaults and groups, role or status (each only when given).
      {"updateMember",
       {orgId, email, {"vaults", T::TextList, true, {}, kIdLength}, {"writeVaults", T::TextList, true, {}, kIdLength},
        {"groups", T::TextList, true, {}, kNameLength}, {"role", T::String, true, {"admin", "member"}},
        {"status", T::String, true, {"active", "suspended"}}},
       [](Bridge& b, const Json& args) -> Task<Json> {
         const std::string id = str(args, "orgId");
         // The reference is used for every check below and is not touched after the await at the
         // end.
         const Org& org = requireAdmin(b.app(), id);
         if (org.getMember(str(args, "email")) == nullptr) throw Err(ErrorCode::NOT_FOUND, "Member not found.");
         MemberChanges changes;
         // Whether the key is present decides: without `vaults` the assignments are left alone,
         // while an empty list is a change that takes all of them away. `writeVaults` sent without
         // `vaults` has no effect.
         if (args.find("vaults") != nullptr)
           changes.vaults = assignments(org, textList(args, "vaults"), textList(args, "writeVaults"));
         if (args.find("groups") != nullptr) {
           std::vector<std::string> names;
           for (const std::string& name : textList(args, "groups")) {
             // Thrown while the changes are still being collected, so one unknown group means that
             // none of the member's changes are sent.
             if (org.getGroup(name) == nullptr) throw Err(ErrorCode::BAD_REQUEST, "Unknown group \"" + name + "\".");
             if (!has(names, name)) names.push_back(name);
           }
           changes.groups = std::move(names);
         }
         // Roles and statuses are signed with the organization's key, which only the owner holds.
         const std::optional<std::string> role = optStr(args, "role");
         const std::optional<std::string> status = optStr(args, "status");
         if ((role || status) && !org.isOwner(requireAccount(b.app())))
           throw Err(ErrorCode::INSUFFICIENT_PERMISSIONS, "Only the owner of this organization can do this.");
         // The rule admits only "admin" and "member", so the other branch can only be member.
         // Owner cannot be set here; that is what transferOwnership is for.
         if (role) changes.role = *role == "admin" ? OrgRole::Admin : OrgRole::Member;
         if (status) changes.status = *status == "active" ? OrgMemberStatus::Active : OrgMemberStatus::Suspended;
         (void)co_await b.app().updateMember(id, str(args, "email"), std::move(changes));
         co_return nothing();
       }},
      {"removeMember", {orgId, email}, [](Bridge& b, const Json& args) -> Task<Json> {
         // Needs the owner, whereas vaults and groups of a member can be changed by an admin
         // through updateMember.
         requireOwner(b.app(), str(args, "orgId"));
         co_await b.app().removeMember(str(args, "orgId"), str(args, "email"));
         co_return nothing();
       }},
      {"transferOwnership", {orgId, email}, [](Bridge& b, const Json& args) -> Task<Json> {
         requireOwner(b.app(), str(args, "orgId"));
         co_await b.app().transferOwnership(str(args, "orgId"), str(args, "email"));
         co_return nothing();
       }},
      // A new group of members (by e-mail address) with vault assignments; answers its name.
      {"createGroup",
       {orgId, {"name", T::String, false, {}, kNameLength}, {"members", T::TextList, false, {}, kEmailLength},
        {"vaults", T::TextList, false, {}, kIdLength}, {"writeVaults", T::TextList, false, {}, kIdLength}},
       [](Bridge& b, const Json& args) -> Task<Json> {
         const std::string id = str(args, "orgId");
         const Org& org = requireAdmin(b.app(), id);
         const std::string name(trim(str(args, "name")));
         if (name.empty()) throw Err(ErrorCode::BAD_REQUEST, "Please enter a Group name!");
         // Members and vaults are both resolved against the organization before the await, so an
         // unknown address or vault id stops the request with no group created.
         std::vector<GroupMember> members = groupMembers(org, textList(args, "members"));
         std::vector<VaultAssignment> vaults = assignments(org, textList(args, "vaults"), textList(args, "writeVaults"));
         const Group group = co_await b.app().createGroup(id, name, std::move(members), std::move(vaults));
         Json out = Json::object();
         out["name"] = group.name;
         co_return out;
       }},
      // Renames a group and sets its members and vaults (each only when given); answers its (new) name.
      {"updateGroup",
       {orgId, {"name", T::String, false, {}, kNameLength}, {"newName", T::String, true, {}, kNameLength},
        {"members", T::TextList, true, {}, kEmailLength}, {"vaults", T::TextList, true, {}, kIdLength},
        {"writeVaults", T::TextList, true, {}, kIdLength}},
       [](Bridge& b, const Json& args) -> Task<Json> {
         const std::string id = str(args, "orgId");
         const Org& org = requireAdmin(b.app(), id);
         GroupChanges changes;
         // Left out, the name stays as it is; given but blank after trimming, it is refused and
         // not taken as "no change".
         if (const std::optional<std::string> newName = optStr(args, "newName")) {
           const std::string trimmed(trim(*newName));
           if (trimmed.empty()) throw Err(ErrorCode::BAD_REQUEST, "Please enter a Group name!");
           changes.name = trimmed;
         }
         // As with vaults below, an empty list empties the group, while a missing one leaves its
         // members alone.
         if (args.find("members") != nullptr) changes.members = groupMembers(org, textList(args, "members"));
         if (args.find("vaults") != nullptr)
           changes.vaults = assignments(org, textList(args, "vaults"), textList(args, "writeVaults"));
         // The group is found by its present name, passed on exactly as sent. Groups are addressed
         // by name, so a view needs the name answered here for its next request after a rename.
         const Group group = co_await b.app().updateGroup(id, str(args, "name"), std::move(changes));
         Json out = Json::object();
         out["name"] = group.name;
         co_return out;
       }},
      {"deleteGroup", {orgId, {"name", T::String, false, {}, kNameLength}}, [](Bridge& b, const Json& args) -> Task<Json> {
         requireAdmin(b.app(), str(args, "orgId"));
         const std::string name = str(args, "name");
         std::function<Task<void>(Org&)> drop = [name](Org& org) -> Task<void> {
           // Removes by exact name. If nothing matches, the list stays as it is and the operation
           // still ends without an error.
           std::erase_if(org.groups, [&](const Group& g) { return g.name == name; });
           co_return;
         };
         (void)co_await b.app().updateOrg(str(args, "orgId"), std::move(drop));
         co_return nothing();
       }},
      // A new shared vault for members (by e-mail) and groups (by name); answers its id.
      {"createVault",
       {orgId, {"name", T::String, false, {}, kNameLength}, {"members", T::TextList, false, {}, kEmailLength},
        {"writeMembers", T::TextList, false, {}, kEmailLength}, {"groups", T::TextList, false, {}, kNameLength},
        {"writeGroups", T::TextList, false, {}, kNameLength}},
       [](Bridge& b, const Json& args) -> Task<Json> {
         const std::string id = str(args, "orgId");
         const Org& org = requireAdmin(b.app(), id);
         const std::string name(trim(str(args, "name")));
         if (name.empty()) throw Err(ErrorCode::BAD_REQUEST, "Please enter a Vault name!");
         // The name "new" is refused in any case and with outer spaces, so "NEW" and " New " fail
         // too.
         if (toLowerCase(name) == "new") throw Err(ErrorCode::BAD_REQUEST, "Please enter a different Vault name!");
         std::vector<MemberSelection> members = memberSelections(org, textList(args, "members"), textList(args, "writeMembers"));
         std::vector<GroupSelection> groups = groupSelections(org, textList(args, "groups"), textList(args, "writeGroups"));
         // Only the chosen members and groups count: names given just in `writeMembers` or
         // `writeGroups` select nobody, so a request with those alone ends here.
         if (members.empty() && groups.empty())
           throw Err(ErrorCode::BAD_REQUEST, "Please assign at least one member or group to this vault!");
         // The name comes before the organization id here, while `updateVaultAccess` takes the
         // organization id first. Both are strings, so the compiler would not notice a swap.
         const Vault vault = co_await b.app().createVault(name, id, std::move(members), std::move(groups));
         Json out = Json::object();
         out["id"] = vault.id;
         co_return out;
       }},
      {"updateVaultAccess",
       {orgId, {"vaultId", T::String, false, {}, kIdLength}, {"name", T::String, false, {}, kNameLength},
        {"members", T::TextList, false, {}, kEmailLength}, {"writeMembers", T::TextList, false, {}, kEmailLength},
        {"groups", T::TextList, false, {}, kNameLength}, {"writeGroups", T::TextList, false, {}, kNameLength}},
       [](Bridge& b, const Json& args) -> Task<Json> {
         const std::string id = str(args, "orgId");
         const Org& org = requireAdmin(b.app(), id);
         const std::string name(trim(str(args, "name")));
         if (name.empty()) throw Err(ErrorCode::BAD_REQUEST, "Please enter a Vault name!");
         if (toLowerCase(name) == "new") throw Err(ErrorCode::BAD_REQUEST, "Please enter a different Vault name!");
         // Unlike in createVault, both selections may end up empty; no test for at least one
         // member or group follows.
         std::vector<MemberSelection> members = memberSelections(org, textList(args, "members"), textList(args, "writeMembers"));
         std::vector<GroupSelection> groups = groupSelections(org, textList(args, "groups"), textList(args, "writeGroups"));
         co_await b.app().updateVaultAccess(id, str(args, "vaultId"), name, std::move(members), std::move(groups));
         co_return nothing();
       }},
      {"deleteVault", {orgId, {"vaultId", T::String, false, {}, kIdLength}}, [](Bridge& b, const Json& args) -> Task<Json> {
         const Org& org = requireAdmin(b.app(), str(args, "orgId"));
         const std::string vaultId = str(args, "vaultId");
         // `deleteVault` is given the vault id alone, so this is what ties the id to the
         // organization whose admin was checked. Without it the check could concern one
         // organization and the id a vault of another.
         if (std::none_of(org.vaults.begin(), org.vaults.end(), [&](const OrgVaultEntry& v) { return v.id == vaultId; }))
           throw Err(ErrorCode::NOT_FOUND, "Vault not found.");
         co_await b.app().deleteVault(vaultId);
         co_return nothing();
       }},
  };
}

}  // namespace qv::desktop
