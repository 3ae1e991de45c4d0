#pragma once
// Members and groups of an organization, with their roles, status and vault assignments.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorvane/containers/container.hpp"
#include "quorvane/encoding/bytes.hpp"
#include "quorvane/encoding/enum_codec.hpp"
#include "quorvane/encoding/serializable.hpp"
#include "quorvane/encoding/timestamp.hpp"

namespace qv {

/// A member's role, stored as its number; lower numbers carry more rights.
enum class OrgRole : std::uint8_t {
  /// Manages members, groups and vaults; the only role with the organization's private keys.
  Owner = 0,
  /// Manages groups and vaults.
  Admin = 1,
  /// Reads organization data and the vaults assigned to it.
  Member = 2,
  /// Superseded by the status "suspended"; older records are upgraded on reading.
  Suspended = 3,
};

/// The role for a given number: one of the four roles, `Member` for any other number.
[[nodiscard]] OrgRole orgRoleFromNumber(int number) noexcept;

/// Where a member stands in the organization.
enum class OrgMemberStatus {
  /// Created by the server before the person accepted an invitation: no account id or public key yet.
  Provisioned,
  /// A confirmed member.
  Active,
  /// Keeps read access but is left out of vault updates until it confirms its membership again.
  Suspended,
};

template <>
struct EnumWire<OrgMemberStatus> {
  static constexpr std::array<std::pair<OrgMemberStatus, std::string_view>, 3> table = {{
      {OrgMemberStatus::Provisioned, "provisioned"},
      {OrgMemberStatus::Active, "active"},
      {OrgMemberStatus::Suspended, "suspended"},
  }};
};

/// A role travels as its number; a stored number outside the four roles is kept as it is (it grants no
/// more than `Member`), other values fail the read.
template <>
struct Codec<OrgRole> {
  static std::optional<Json> encode(OrgRole v, std::string_view) { return Json(static_cast<int>(v)); }
  static void decode(Json&& raw, OrgRole& out);
};

/// A vault assigned to a member or group (a plain record).
struct VaultAssignment {
  /// The vault's id.
  std::string id;
  /// True when the assignment allows reading only.
  bool readonly = false;

  friend bool operator==(const VaultAssignment&, const VaultAssignment&) = default;
};

/// Plain object {id, readonly}.
template <>
struct Codec<VaultAssignment> {
  static std::optional<Json> encode(const VaultAssignment& v, std::string_view);
  static void decode(Json&& raw, VaultAssignment& out);
};

/// A group's entry for one member (a plain record).
struct GroupMember {
  /// The member's e-mail address (members are identified by it).
  std::string email;
  /// The member's account id, when it has one.
  std::optional<std::string> accountId;

  friend bool operator==(const GroupMember&, const GroupMember&) = default;
};

/// Plain object {email, accountId}.
template <>
struct Codec<GroupMember> {
  static std::optional<Json> encode(const GroupMember& v, std::string_view);
  static void decode(Json&& raw, GroupMember& out);
};

/// One member of an organization, with the organization's signature over its identity and key.
class OrgMember : public Serializable {
  QV_RECORD("orgmember")
 public:
  /// The member's account id; absent for provisioned members.
  std::optional<std::string> accountId;
  /// The account's display name.
  std::string name;
  /// The account's e-mail address; members are identified by it.
  std::string email;
  /// Vaults assigned directly.
  std::vector<VaultAssignment> vaults;
  /// The member's role.
  OrgRole role = OrgRole::Member;
  /// The member's status.
  OrgMemberStatus status = OrgMemberStatus::Active;
  /// When the signed details were last signed.
  Timestamp updated{0};
  /// The member's account public key (SubjectPublicKeyInfo DER).
  std::optional<Bytes> publicKey;
  /// The organization's RSA-PSS signature over the member's details.
  std::optional<Bytes> signature;
  /// The member's own HMAC over the organization's id and public key.
  std::optional<Bytes> orgSignature;

  /// The member's id: its account id (empty when it has none).
  [[nodiscard]] std::string id() const { return accountId.value_or(std::string()); }
  /// The member as a party that shared containers are wrapped for; plain failure without a public key.
  [[nodiscard]] AccessorSubject subject() const;
  /// The bytes the organization signs: account id, e-mail, role number, public key and `updated`,
  /// joined by single zero bytes.
  [[nodiscard]] Bytes signedMaterial() const;

  static FieldTable makeFields();
};

/// A named set of members with vault assignments of its own.
class Group : public Serializable {
  QV_RECORD("group")
 public:
  /// The group's name, unique within the organization.
  std::string name;
  /// The members, by e-mail address.
  std::vector<GroupMember> members;
  /// Vaults assigned to every member of the group.
  std::vector<VaultAssignment> vaults;

  static FieldTable makeFields();
};

}  // namespace qv
