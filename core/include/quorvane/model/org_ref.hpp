#pragma once
// The short reference to an organization that accounts and shared vaults carry: a plain record
// (no kind, no version) of `id`, `name`, `owner` and `revision`.

#include <optional>
#include <string>
#include <string_view>

#include "quorvane/encoding/codec.hpp"
#include "quorvane/encoding/json.hpp"

namespace qv {

/// The owner of an organization as references name it.
struct OrgOwner {
  /// The owner's account id; absent while the owner member has none.
  std::optional<std::string> accountId;
  /// The owner's e-mail address (members are identified by it).
  std::string email;

  friend bool operator==(const OrgOwner&, const OrgOwner&) = default;
};

/// An organization reference: what an account or a shared vault knows of an organization.
struct OrgRef {
  /// The organization's id.
  std::string id;
  /// The organization's name.
  std::string name;
  /// The organization's owner; absent when it has no owner member.
  std::optional<OrgOwner> owner;
  /// The organization's revision when the reference was made.
  std::string revision;

  friend bool operator==(const OrgRef&, const OrgRef&) = default;
};

/// Plain object {accountId, email}.
template <>
struct Codec<OrgOwner> {
  static std::optional<Json> encode(const OrgOwner& v, std::string_view);
  static void decode(Json&& raw, OrgOwner& out);
};

/// Plain object {id, name, owner, revision}.
template <>
struct Codec<OrgRef> {
  static std::optional<Json> encode(const OrgRef& v, std::string_view);
  static void decode(Json&& raw, OrgRef& out);
};

}  // namespace qv
