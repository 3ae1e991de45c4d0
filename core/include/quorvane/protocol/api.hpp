#pragma once
// The parameter and result records of the server's operations.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "quorvane/containers/container.hpp"
#include "quorvane/containers/key_store.hpp"
#include "quorvane/crypto/crypto_params.hpp"
#include "quorvane/encoding/bytes.hpp"
#include "quorvane/encoding/json.hpp"
#include "quorvane/encoding/serializable.hpp"
#include "quorvane/model/account.hpp"
#include "quorvane/model/attachment_info.hpp"
#include "quorvane/model/org.hpp"
#include "quorvane/protocol/auth.hpp"
#include "quorvane/protocol/device_info.hpp"
#include "quorvane/protocol/log_entry.hpp"
#include "quorvane/protocol/session.hpp"

namespace qv {

// Sign-up, recovery and e-mail change.

/// Sign-up: a verified token, the new (locked) account and its authentication record.
class CreateAccountParams : public Serializable {
  QV_RECORD("createaccountparams")
 public:
  /// Token of a completed authentication request (purpose "login").
  std::string authToken;
  /// An older name for the same token; always sent empty.
  std::string verify;
  /// The invitation through which the sign-up started.
  std::optional<Json> invite;
  /// The new account, initialised and locked.
  Account account;
  /// Its authentication record: e-mail, key-derivation parameters and SRP verifier.
  Auth auth;

  static FieldTable makeFields();
};

/// Recovery after a forgotten master password: new account keys and a new verifier.
class RecoverAccountParams : public Serializable {
  QV_RECORD("recoveraccountparams")
 public:
  /// Token of a completed authentication request for the purpose "recover".
  std::string verify;
  /// The account, freshly initialised with the new master password.
  Account account;
  /// The authentication record with the new verifier.
  Auth auth;

  static FieldTable makeFields();
};

/// A new e-mail address with a token proving it.
class ChangeEmailParams : public Serializable {
  QV_RECORD("changeemailparams")
 public:
  /// Token of a completed e-mail authentication for the purpose "change_email" (sent to the new address).
  std::string authToken;
  /// The new address.
  std::string email;

  static FieldTable makeFields();
};

// Login.

/// First login step.
class StartCreateSessionParams : public Serializable {
  QV_RECORD("startcreatesessionparams")
 public:
  /// The account's e-mail address.
  std::string email;
  /// Token of a completed second-factor request for "login" or "admin_login".
  std::optional<std::string> authToken;
  /// Ask for an administrator session.
  std::optional<bool> asAdmin;

  static FieldTable makeFields();
};

/// The server's half of the first login step.
class StartCreateSessionResponse : public Serializable {
  QV_RECORD("startcreatesessionresponse")
 public:
  /// The account id.
  std::string accountId;
  /// Id of this SRP flow on the server.
  std::string srpId;
  /// The parameters with which the stored verifier was made.
  PBKDF2Params keyParams;
  /// The server's SRP public value.
  Bytes B;

  static FieldTable makeFields();
};

/// Second login step: the client's SRP values.
class CompleteCreateSessionParams : public Serializable {
  QV_RECORD("completecreatesessionparams")
 public:
  /// Id of the SRP flow.
  std::string srpId;
  /// The account id.
  std::string accountId;
  /// Trust the sending device for later logins; left out when not given.
  std::optional<bool> addTrustedDevice;
  /// The client's SRP public value.
  Bytes A;
  /// The client's SRP proof M1.
  Bytes M;

  static FieldTable makeFields();
};

/// A new SRP verifier with its parameters, or a new order of login methods.
class UpdateAuthParams : public Serializable {
  QV_RECORD("updateauthparams")
 public:
  /// Preferred order of second-factor methods.
  std::optional<std::vector<std::string>> mfaOrder;
  /// A new SRP verifier.
  std::optional<Bytes> verifier;
  /// The parameters that belong to the new verifier.
  std::optional<PBKDF2Params> keyParams;

  static FieldTable makeFields();
};

// Second factors.

/// Begins adding a method.
class StartRegisterAuthenticatorParams : public Serializable {
  QV_RECORD("startregisterauthenticatorparams")
 public:
  /// The factor type.
  AuthType type = AuthType::Email;
  /// What the method may be used for.
  std::vector<AuthPurpose> purposes{AuthPurpose::Signup, AuthPurpose::Login, AuthPurpose::Recover};
  /// Factor-specific input.
  Json data = Json::object();
  /// The device of a platform authenticator.
  std::optional<DeviceInfo> device;

  static FieldTable makeFields();
};

/// The new method's id and what its client half needs.
class StartRegisterAuthenticatorResponse : public Serializable {
  QV_RECORD("startregisterauthenticatorresponse")
 public:
  /// The new method's id.
  std::string id;
  /// The factor type.
  AuthType type = AuthType::Email;
  /// What the factor's client half needs (an authenticator app's secret, ...).
  Json data = Json::object();

  static FieldTable makeFields();
};

/// Finishes adding a method with the factor's answer.
class CompleteRegisterMFAuthenticatorParams : public Serializable {
  QV_RECORD("completeregistermfauthenticatorparams")
 public:
  /// The method's id.
  std::string id;
  /// The factor's answer (a code, ...).
  Json data = Json::object();

  static FieldTable makeFields();
};

/// The server's answer to a completed registration.
class CompleteRegisterMFAuthenticatorResponse : public Serializable {
  QV_RECORD("completeregistermfauthenticatorresponse")
 public:
  /// The method's id.
  std::string id;
  /// Factor-specific output.
  Json data = Json::object();

  static FieldTable makeFields();
};

/// Begins an authentication by one factor for a purpose.
class StartAuthRequestParams : public Serializable {
  QV_RECORD("startauthrequestparams")
 public:
  /// The account's e-mail address.
  std::string email;
  /// The factor type asked for.
  std::optional<AuthType> type;
  /// The method asked for.
  std::optional<std::string> authenticatorId;
  /// Which of the account's methods to use (0 first, counting up for "another method").
  std::optional<std::int64_t> authenticatorIndex;
  /// The factor types this client can handle.
  std::optional<std::vector<AuthType>> supportedTypes;
  /// What the token will be used for.
  AuthPurpose purpose = AuthPurpose::Login;
  /// Factor-specific input.
  Json data = Json::object();

  static FieldTable makeFields();
};

/// A started authentication request as the client sees it.
class StartAuthRequestResponse : public Serializable {
  QV_RECORD("startauthrequestresponse")
 public:
  /// The request id.
  std::string id;
  /// The e-mail address.
  std::string email;
  /// The token that becomes valid once the request is verified.
  std::string token;
  /// What the factor's client half needs.
  Json data = Json::object();
  /// The factor type chosen by the server.
  AuthType type = AuthType::Email;
  /// What the token may be used for.
  AuthPurpose purpose = AuthPurpose::Login;
  /// The method used.
  std::string authenticatorId;
  /// "verified" when no further proof is needed.
  AuthRequestStatus requestStatus = AuthRequestStatus::Started;
  /// Whether an account exists for the address.
  std::optional<AccountStatus> accountStatus;
  /// The sending device is trusted.
  bool deviceTrusted = false;

  static FieldTable makeFields();
};

/// Proves the factor of a started request.
class CompleteAuthRequestParams : public Serializable {
  QV_RECORD("completeauthrequestparams")
 public:
  /// The e-mail address.
  std::string email;
  /// The request id.
  std::string id;
  /// The factor's proof.
  Json data = Json::object();

  static FieldTable makeFields();
};

/// The server's verdict on a completed request.
class CompleteAuthRequestResponse : public Serializable {
  QV_RECORD("completeauthrequestresponse")
 public:
  /// Whether an account exists for the address.
  AccountStatus accountStatus = AccountStatus::Unregistered;
  /// The sending device is trusted.
  bool deviceTrusted = false;
  /// An encrypted backup of an earlier-generation account found for the address.
  std::optional<PBES2Container> legacyData;

  static FieldTable makeFields();
};

/// The account's authentication overview.
class AuthInfo : public Serializable {
  QV_RECORD("authinfo")
 public:
  /// Devices that may skip the second factor.
  std::vector<DeviceInfo> trustedDevices;
  /// The configured methods.
  std::vector<AuthenticatorInfo> authenticators;
  /// Preferred order of login methods.
  std::vector<std::string> mfaOrder;
  /// The account's sessions.
  std::vector<SessionInfo> sessions;
  /// The account's key store entries.
  std::vector<KeyStoreEntryInfo> keyStoreEntries;
  /// Pending invitations addressed to the account (each with at least `id`, `orgId` and `orgName`).
  std::vector<Json> invites;

  static FieldTable makeFields();
};

// Organizations, attachments, legacy data.

/// Which invitation to fetch.
class GetInviteParams : public Serializable {
  QV_RECORD("getinviteparams")
 public:
  /// Organization id.
  std::string org;
  /// Invitation id.
  std::string id;

  static FieldTable makeFields();
};

/// Which attachment to fetch.
class GetAttachmentParams : public Serializable {
  QV_RECORD("getattachmentparams")
 public:
  /// Vault id.
  std::string vault;
  /// Attachment id.
  std::string id;

  static FieldTable makeFields();
};

/// Which attachment to delete.
class DeleteAttachmentParams : public Serializable {
  QV_RECORD("deleteattachmentparams")
 public:
  DeleteAttachmentParams() = default;
  /// The attachment a descriptor names.
  explicit DeleteAttachmentParams(const AttachmentInfo& info) : vault(info.vault), id(info.id) {}
  /// Vault id.
  std::string vault;
  /// Attachment id.
  std::string id;

  static FieldTable makeFields();
};

/// Which earlier-generation backup to fetch.
class GetLegacyDataParams : public Serializable {
  QV_RECORD("getlegacydataparams")
 public:
  /// The e-mail address.
  std::string email;
  /// A verification token.
  std::optional<std::string> verify;

  static FieldTable makeFields();
};

// Key store.

/// A key to store, released later only against the given authenticator's token.
class CreateKeyStoreEntryParams : public Serializable {
  QV_RECORD("createkeystoreentryparams")
 public:
  /// The authenticator whose successful use releases the entry.
  std::string authenticatorId;
  /// The key to store.
  SecretBytes data;

  static FieldTable makeFields();
};

/// Fetches a stored key with a token for the purpose "access_key_store".
class GetKeyStoreEntryParams : public Serializable {
  QV_RECORD("getkeystoreentryparams")
 public:
  /// Entry id.
  std::string id;
  /// Token of a completed request with the entry's authenticator.
  std::string authToken;

  static FieldTable makeFields();
};

// Listings.

/// A page of an administrative listing.
class ListParams : public Serializable {
  QV_RECORD("listparams")
 public:
  /// Page size.
  std::int64_t limit = 100;
  /// Index of the first element.
  std::int64_t offset = 0;
  /// A filter, passed to the server as is.
  std::optional<Json> query;
  /// Sort member.
  std::optional<std::string> orderBy;
  /// "asc" or "desc".
  std::optional<std::string> orderByDirection;

  static FieldTable makeFields();
};

/// One element of a listing: an account, an organization, a change log entry, or a raw record.
using ListItem = std::variant<Account, Org, ChangeLogEntry, Json>;

/// A page of an administrative listing.
class ListResponse : public Serializable {
  QV_RECORD("listresponse")
 public:
  /// The elements of the page.
  std::vector<ListItem> items;
  /// Index of the first element.
  std::int64_t offset = 0;
  /// Size of the whole result.
  std::int64_t total = 0;

  static FieldTable makeFields();
};

}  // namespace qv
