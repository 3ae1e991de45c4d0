// Raw accounts, organizations, members, groups, invitations, vaults and their nested records from outside:
// reading fails cleanly or gives a record that writes a raw form which reads back to the same text.
// Organizations also run their look-ups and a member verification over what was read.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "quorvane/encoding/error.hpp"
#include "quorvane/model/account.hpp"
#include "quorvane/model/invite.hpp"
#include "quorvane/model/org.hpp"
#include "quorvane/model/org_member.hpp"
#include "quorvane/model/vault.hpp"

#include "fuzz_support.hpp"

namespace {

using qv::fuzz::roundTrip;



void exploreOrg(std::string_view text) {
  qv::Org org;
  if (!roundTrip(text, org)) return;
  (void)org.owner();
  (void)org.info();
  for (const auto& v : org.vaults) {
    (void)org.getAccessors(v.id);
    (void)org.getGroupsForVault(v.id);
  }
  for (const auto& g : org.groups) (void)org.getMembersForGroup(g);
  for (const auto& m : org.members) {
    try {
      org.verify(m);
    } catch (const qv::Err& e) {
      if (!e.is(qv::ErrorCode::VERIFICATION_ERROR)) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 14) {
    case 0: roundTrip<qv::Account>(text); break;
    case 1: roundTrip<qv::AccountSecrets>(text); break;
    case 2: roundTrip<qv::AccountSettings>(text); break;
    case 3: exploreOrg(text); break;
    case 4: roundTrip<qv::OrgMember>(text); break;
    case 5: roundTrip<qv::Group>(text); break;
    case 6: roundTrip<qv::OrgSecrets>(text); break;
    case 7: roundTrip<qv::OrgDirectorySettings>(text); break;
    case 8: roundTrip<qv::Invite>(text); break;
    case 9: roundTrip<qv::OrgInfo>(text); break;
    case 10: roundTrip<qv::InviteeInfo>(text); break;
    case 11: roundTrip<qv::Vault>(text); break;
    case 12: roundTrip<qv::ScimSettings>(text); break;
    default: roundTrip<qv::NotificationSettings>(text); break;
  }
  return 0;
}
