/*
 * Maps organization roles, members, groups and vault assignments to and from JSON, and builds the
 * bytes that a member's signature covers. Small value types have hand-written codecs, while
 * members and groups list their fields in a table. A role is checked when decoded so that it later
 * fits the single byte it takes in the signed material.
 */
#include "quorvane/model/org_member.hpp"

#include <cmath>

#include "quorvane/encoding/encoding.hpp"
#include "quorvane/encoding/error.hpp"
#include "quorvane/model/plain_record.hpp"

namespace qv {

// Never fails: 3 is cast as it stands, while 4 or -1 becomes Member. The decoder below is looser
// about range and keeps values above 3.
OrgRole orgRoleFromNumber(int number) noexcept {
  return number >= 0 && number <= 3 ? static_cast<OrgRole>(number) : OrgRole::Member;
}

void Codec<OrgRole>::decode(Json&& raw, OrgRole& out) {
  if (!raw.isNumber()) badRawValue("number");
  // NaN and infinity are rejected first, then fractions such as 1.5. 256 must not pass, because
  // the cast to one byte in signedMaterial would turn it into 0, the same byte as role 0.
  const double d = raw.asNumber();
  // A role is signed as one byte, so only numbers that fit one are representable.
  if (!std::isfinite(d) || std::trunc(d) != d || d < 0 || d > 255) badRawValue("role number");
  // A 7 is stored as an OrgRole with value 7, not replaced by Member, so code that branches on a
  // role has to cope with values it has no name for.
  out = static_cast<OrgRole>(static_cast<int>(d));
}

std::optional<Json> Codec<VaultAssignment>::encode(const VaultAssignment& v, std::string_view) {
  JsonObject out;
  detail::writeMember(out, "id", v.id);
  detail::writeMember(out, "readonly", v.readonly);
  return Json(std::move(out));
}

void Codec<VaultAssignment>::decode(Json&& raw, VaultAssignment& out) {
  JsonObject& object = detail::plainObject(raw);
  // Reset after the object check and before reading, so no member of an earlier value can survive
  // in a reused out.
  out = VaultAssignment{};
  detail::readMember(object, "id", out.id);
  detail::readMember(object, "readonly", out.readonly);
}

std::optional<Json> Codec<GroupMember>::encode(const GroupMember& v, std::string_view) {
  JsonObject out;
  detail::writeMember(out, "email", v.email);
  detail::writeMember(out, "accountId", v.accountId);
  return Json(std::move(out));
}

void Codec<GroupMember>::decode(Json&& raw, GroupMember& out) {
  JsonObject& object = detail::plainObject(raw);
  // The same reset as for VaultAssignment: an old email or accountId must not mix with the new
  // one.
  out = GroupMember{};
  detail::readMember(object, "email", out.email);
  detail::readMember(object, "accountId", out.accountId);
}

FieldTable OrgMember::makeFields() {
  return Fields<OrgMember>()
      .add("accountId", &OrgMember::accountId)
      .add("name", &OrgMember::name)
      .add("email", &OrgMember::email)
      .add("vaults", &OrgMember::vaults)
      .add("role", &OrgMember::role)
      .add("status", &OrgMember::status)
      .add("updated", &OrgMember::updated)
      .add("publicKey", &OrgMember::publicKey)
      .add("signature", &OrgMember::signature)
      .add("orgSignature", &OrgMember::orgSignature)
      .build();
}

// Needs a public key and throws without one, whereas signedMaterial accepts a member that has
// none.
AccessorSubject OrgMember::subject() const {
  if (!publicKey) throw Failure("The member needs to be assigned a public key first.");
  return AccessorSubject{id(), *publicKey};
}

// Joins account id, email, role byte, public key and ISO time in this order. Any change to the
// order or to the form of a part changes the bytes, and signatures over the old ones stop
// matching.
Bytes OrgMember::signedMaterial() const {
  const std::string account = id();
  const std::uint8_t roleByte = static_cast<std::uint8_t>(role);
  const std::string stamp = updated.toISOString();
  // A named local, like account, roleByte and stamp, because the views passed below only borrow
  // their storage. A missing key contributes zero bytes.
  const Bytes noKey;
  return concatBytes({asBytes(account), asBytes(email), BytesView(&roleByte, 1), publicKey ? BytesView(*publicKey) : BytesView(noKey),
                      asBytes(stamp)},
                     0);
}

FieldTable Group::makeFields() {
  return Fields<Group>()
      .add("name", &Group::name)
      .add("members", &Group::members)
      .add("vaults", &Group::vaults)
      .build();
}

}  // namespace qv
