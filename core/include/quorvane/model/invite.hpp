#pragma once
// Invitations: the key exchange before an account becomes (or again becomes) an active member of an
// organization. A short confirmation code, passed on outside the system, yields an HMAC key (PBKDF2)
// that signs the organization's details for the invitee and the invitee's details for the owner.
// The code itself is stored encrypted under the organization's invitations key.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "quorvane/async/async.hpp"
#include "quorvane/containers/container.hpp"
#include "quorvane/crypto/crypto_params.hpp"
#include "quorvane/encoding/bytes.hpp"
#include "quorvane/encoding/enum_codec.hpp"
#include "quorvane/encoding/serializable.hpp"
#include "quorvane/encoding/timestamp.hpp"

namespace qv {

class Account;
class Org;

/// What accepting an invitation leads to.
enum class InvitePurpose {
  /// Adding a new member.
  JoinOrg,
  /// Re-confirming an existing (suspended) member.
  ConfirmMembership,
};

template <>
struct EnumWire<InvitePurpose> {
  static constexpr std::array<std::pair<InvitePurpose, std::string_view>, 2> table = {{
      {InvitePurpose::JoinOrg, "join_org"},
      {InvitePurpose::ConfirmMembership, "confirm_membership"},
  }};
};

/// Who created an invitation (a plain record).
struct InvitedBy {
  /// The inviting account's id.
  std::string accountId;
  /// The inviting account's e-mail address.
  std::string email;
  /// The inviting account's display name.
  std::string name;

  friend bool operator==(const InvitedBy&, const InvitedBy&) = default;
};

/// Plain object {accountId, email, name}.
template <>
struct Codec<InvitedBy> {
  static std::optional<Json> encode(const InvitedBy& v, std::string_view);
  static void decode(Json&& raw, InvitedBy& out);
};

/// The organization's details as the owner signed them for the invitee.
class OrgInfo : public Serializable {
  QV_RECORD("orginfo")
 public:
  /// The organization's id.
  std::string id;
  /// The organization's name.
  std::string name;
  /// The organization's public key.
  Bytes publicKey;
  /// HMAC over the id and the public key.
  Bytes signature;

  static FieldTable makeFields();
};

/// The invitee's details as the invitee signed them for the owner.
class InviteeInfo : public Serializable {
  QV_RECORD("inviteeinfo")
 public:
  /// The invitee's account id.
  std::string accountId;
  /// The invitee's display name.
  std::string name;
  /// The invitee's e-mail address.
  std::string email;
  /// The invitee's account public key.
  Bytes publicKey;
  /// HMAC over the account id, e-mail address and public key.
  Bytes signature;
  /// The invitee account's own signature over the organization's id and public key.
  Bytes orgSignature;

  static FieldTable makeFields();
};

/// An invitation to an organization: a container of the confirmation code keyed by the organization's
/// invitations key.
class Invite : public SimpleContainer {
  QV_RECORD("invite")
 public:
  /// Validity of a new invitation, in hours.
  static constexpr int kDefaultDurationHours = 12;

  Invite() = default;
  /// An invitation for an e-mail address and purpose (not yet initialised).
  explicit Invite(std::string email, InvitePurpose purpose = InvitePurpose::JoinOrg)
      : email(std::move(email)), purpose(purpose) {}

  /// The invitee's e-mail address.
  std::string email;
  /// What accepting leads to.
  InvitePurpose purpose = InvitePurpose::JoinOrg;
  /// Random id.
  std::string id;
  /// When the invitation was made.
  Timestamp created = Timestamp::now();
  /// End of validity; also stored inside the encrypted data to detect tampering.
  Timestamp expires = Timestamp::now();
  /// Who created the invitation.
  std::optional<InvitedBy> invitedBy;
  /// Derivation of the HMAC key from the confirmation code.
  PBKDF2Params signingKeyParams;
  /// Parameters of both HMAC signatures.
  HMACParams signingParams;
  /// The organization's details, signed; absent until initialised.
  std::optional<OrgInfo> org;
  /// The invitee's details, signed; absent until accepted.
  std::optional<InviteeInfo> invitee;

  /// True once the current time is past `expires`.
  [[nodiscard]] bool expired() const;
  /// True once the invitee has added its details.
  [[nodiscard]] bool accepted() const noexcept { return invitee.has_value(); }
  /// The confirmation code while known (empty otherwise); the owner's view shows it.
  [[nodiscard]] const SecretBytes& secret() const noexcept { return secret_; }

  /// Owner's side: new id, code, expiry, encrypted secret record, salt and signed organization details.
  /// The organization must be unlocked (plain failure otherwise).
  void initialize(const Org& organization, const Account& inviter, int durationHours = kDefaultDurationHours);
  /// `initialize` with the key derivation on the worker pool; organization and account must outlive the task.
  [[nodiscard]] Task<void> initializeAsync(const Org& organization, const Account& inviter,
                                           int durationHours = kDefaultDurationHours);
  /// Owner's side: decrypts the secret record with the invitations key and takes the code from it.
  /// VERIFICATION_ERROR when its expiry differs from `expires`; stays locked on any failure.
  void unlock(BytesView invitesKey);
  /// Forgets the key, the code and the derived HMAC key.
  void lock() noexcept override;

  /// Invitee's side: takes the code (in either case) and, when the organization's details verify, adds the account's
  /// signed details. False (and the code forgotten) for a wrong code, altered details or an expired invitation.
  [[nodiscard]] bool accept(const Account& account, std::string_view code);
  /// `accept` with the key derivation on the worker pool; the account must outlive the task.
  [[nodiscard]] Task<bool> acceptAsync(const Account& account, std::string_view code);
  /// True when not expired and the organization's details verify under the code's key.
  /// Plain failure when not initialised or without a code.
  [[nodiscard]] bool verifyOrg();
  /// `verifyOrg` with the key derivation on the worker pool.
  [[nodiscard]] Task<bool> verifyOrgAsync();
  /// True when not expired and the invitee's details verify under the code's key.
  /// Plain failure when not accepted or without a code.
  [[nodiscard]] bool verifyInvitee();
  /// `verifyInvitee` with the key derivation on the worker pool.
  [[nodiscard]] Task<bool> verifyInviteeAsync();

  /// Gives a clone the key, the code and the derived HMAC key.
  void copyTransientTo(Serializable& clone) const override;

  static FieldTable makeFields();

 private:
  void prepareInitialize(const Org& organization, const Account& inviter, int durationHours);
  void signOrgInfo(const Org& organization);
  void setSecret(SecretBytes secret) noexcept;
  [[nodiscard]] PBKDF2Params signingKeyDerivation() const;
  [[nodiscard]] bool checkOrg() const;
  [[nodiscard]] bool checkInvitee() const;
  void fillInvitee(const Account& account);
  Task<void> deriveSigningKeyAsync();
  Task<bool> acceptTask(const Account& account, SecretBytes code);

  SecretBytes secret_;
  SecretBytes signingKey_;
};

}  // namespace qv
