#pragma once
// The client side of the server's operations: one coroutine per operation, each turning its input into
// a signed request, sending it and reading the answer into a typed result.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorvane/async/async.hpp"
#include "quorvane/containers/container.hpp"
#include "quorvane/containers/key_store.hpp"
#include "quorvane/encoding/error.hpp"
#include "quorvane/encoding/json.hpp"
#include "quorvane/model/account.hpp"
#include "quorvane/model/attachment.hpp"
#include "quorvane/model/invite.hpp"
#include "quorvane/model/org.hpp"
#include "quorvane/model/progress.hpp"
#include "quorvane/model/vault.hpp"
#include "quorvane/protocol/api.hpp"
#include "quorvane/protocol/device_info.hpp"
#include "quorvane/protocol/session.hpp"
#include "quorvane/protocol/transport.hpp"

namespace qv {

/// Where the client reads the current session and device description, at every call.
class ClientState {
 public:
  virtual ~ClientState() = default;
  /// The current session, if logged in.
  [[nodiscard]] virtual std::optional<Session> session() const = 0;
  /// The description of this device, sent with every request.
  [[nodiscard]] virtual DeviceInfo device() const = 0;
};

/// A client state that simply holds a session and a device (tools, tests, the command line).
class SimpleClientState final : public ClientState {
 public:
  /// The session sent with calls from now on (nothing to log out).
  std::optional<Session> currentSession;
  /// The device description.
  DeviceInfo currentDevice;

  [[nodiscard]] std::optional<Session> session() const override { return currentSession; }
  [[nodiscard]] DeviceInfo device() const override { return currentDevice; }
};

/// Called after every call with the request, the response (null when none arrived) and the failure
/// (nothing on success).
using ClientHook = std::function<void(const Request&, const Response*, const std::optional<Err>&)>;

/// Every operation of the server, on the client side. Holds no state of its own: the session and device
/// are read from the client state at every call. Every operation takes an optional progress object that
/// follows the transfer and records its failure. The client, its state and its sender must outlive the
/// calls made through it.
class Client {
 public:
  /// A client over a state (not owned) and a sender, with an optional hook called after every call.
  Client(const ClientState& state, std::shared_ptr<Sender> sender, ClientHook hook = {});

  /// The current session from the client state.
  [[nodiscard]] std::optional<Session> session() const { return state_.session(); }

  /// The generic call: signs (with a session), sends, checks the answer and returns it. Fails with the
  /// sender's failure, the server's error (its code and message), or INVALID_RESPONSE when an answer to a
  /// signed call does not verify against the session the call started with.
  [[nodiscard]] Task<Response> call(std::string method, Json params,
                                    std::shared_ptr<RequestProgress> progress = nullptr);

  /// Reads a result as a record of class T; ENCODING_ERROR when it is not one.
  template <class T>
  [[nodiscard]] static T readResult(Json result);
  /// Reads a result that is a list of records of class T; ENCODING_ERROR when it is not.
  template <class T>
  [[nodiscard]] static std::vector<T> readResults(Json result);

  /// The optional progress object every operation takes.
  using Progress = std::shared_ptr<RequestProgress>;

  // Authentication (second factors and login).

  /// Begins adding a second-factor method.
  [[nodiscard]] Task<StartRegisterAuthenticatorResponse> startRegisterAuthenticator(
      const StartRegisterAuthenticatorParams& params, Progress progress = nullptr);
  /// Finishes adding a second-factor method.
  [[nodiscard]] Task<CompleteRegisterMFAuthenticatorResponse> completeRegisterAuthenticator(
      const CompleteRegisterMFAuthenticatorParams& params, Progress progress = nullptr);
  /// Removes a second-factor method (also undoes a failed registration).
  [[nodiscard]] Task<void> deleteAuthenticator(std::string_view id, Progress progress = nullptr);
  /// Begins an authentication by one factor for a purpose.
  [[nodiscard]] Task<StartAuthRequestResponse> startAuthRequest(const StartAuthRequestParams& params,
                                                                Progress progress = nullptr);
  /// Proves the factor of a started request.
  [[nodiscard]] Task<CompleteAuthRequestResponse> completeAuthRequest(const CompleteAuthRequestParams& params,
                                                                      Progress progress = nullptr);
  /// First login step: account id, SRP flow id, the server's SRP value and the key-derivation parameters.
  [[nodiscard]] Task<StartCreateSessionResponse> startCreateSession(const StartCreateSessionParams& params,
                                                                    Progress progress = nullptr);
  /// Replaces the SRP verifier and its parameters, or the order of second-factor methods.
  [[nodiscard]] Task<void> updateAuth(const UpdateAuthParams& params, Progress progress = nullptr);
  /// Second login step: returns the new session (without key).
  [[nodiscard]] Task<Session> completeCreateSession(const CompleteCreateSessionParams& params,
                                                    Progress progress = nullptr);
  /// Ends a session.
  [[nodiscard]] Task<void> revokeSession(std::string_view id, Progress progress = nullptr);

  // Accounts.

  /// Sign-up.
  [[nodiscard]] Task<Account> createAccount(const CreateAccountParams& params, Progress progress = nullptr);
  /// The account of the current session.
  [[nodiscard]] Task<Account> getAccount(Progress progress = nullptr);
  /// The account's authentication overview.
  [[nodiscard]] Task<AuthInfo> getAuthInfo(Progress progress = nullptr);
  /// Stores the account (OUTDATED_REVISION on a stale revision).
  [[nodiscard]] Task<Account> updateAccount(const Account& account, Progress progress = nullptr);
  /// Changes the account's e-mail address with a token proving the new address.
  [[nodiscard]] Task<Account> changeEmail(const ChangeEmailParams& params, Progress progress = nullptr);
  /// Replaces account keys and authentication after a forgotten master password.
  [[nodiscard]] Task<Account> recoverAccount(const RecoverAccountParams& params, Progress progress = nullptr);
  /// Deletes the current account.
  [[nodiscard]] Task<void> deleteAccount(Progress progress = nullptr);

  // Organizations and vaults.

  /// Creates an organization from a record holding its name.
  [[nodiscard]] Task<Org> createOrg(const Org& org, Progress progress = nullptr);
  /// Fetches an organization.
  [[nodiscard]] Task<Org> getOrg(std::string_view id, Progress progress = nullptr);
  /// Stores an organization (OUTDATED_REVISION on a stale revision).
  [[nodiscard]] Task<Org> updateOrg(const Org& org, Progress progress = nullptr);
  /// Deletes an organization.
  [[nodiscard]] Task<void> deleteOrg(std::string_view id, Progress progress = nullptr);
  /// Creates a shared vault from a record holding its name and organization reference.
  [[nodiscard]] Task<Vault> createVault(const Vault& vault, Progress progress = nullptr);
  /// Fetches a vault.
  [[nodiscard]] Task<Vault> getVault(std::string_view id, Progress progress = nullptr);
  /// Stores a vault (OUTDATED_REVISION on a stale revision).
  [[nodiscard]] Task<Vault> updateVault(const Vault& vault, Progress progress = nullptr);
  /// Deletes a shared vault.
  [[nodiscard]] Task<void> deleteVault(std::string_view id, Progress progress = nullptr);

  // Invitations and attachments.

  /// Fetches an invitation as stored in its organization.
  [[nodiscard]] Task<Invite> getInvite(const GetInviteParams& params, Progress progress = nullptr);
  /// Stores the recipient's acceptance of an invitation.
  [[nodiscard]] Task<void> acceptInvite(const Invite& invite, Progress progress = nullptr);
  /// Uploads an encrypted attachment; returns the id under which it is stored.
  [[nodiscard]] Task<std::string> createAttachment(const Attachment& attachment, Progress progress = nullptr);
  /// Downloads an attachment.
  [[nodiscard]] Task<Attachment> getAttachment(const GetAttachmentParams& params, Progress progress = nullptr);
  /// Deletes an attachment.
  [[nodiscard]] Task<void> deleteAttachment(const DeleteAttachmentParams& params, Progress progress = nullptr);

  // Earlier-generation accounts.

  /// Fetches an account backup of the earlier product generation.
  [[nodiscard]] Task<PBES2Container> getLegacyData(const GetLegacyDataParams& params, Progress progress = nullptr);
  /// Deletes the earlier-generation account after its data was moved.
  [[nodiscard]] Task<void> deleteLegacyAccount(Progress progress = nullptr);

  // Key store.

  /// Stores a key, released later only against an authentication token.
  [[nodiscard]] Task<KeyStoreEntry> createKeyStoreEntry(const CreateKeyStoreEntryParams& params,
                                                        Progress progress = nullptr);
  /// Fetches a stored key with a token for the purpose "access_key_store".
  [[nodiscard]] Task<KeyStoreEntry> getKeyStoreEntry(const GetKeyStoreEntryParams& params,
                                                     Progress progress = nullptr);
  /// Deletes a stored key.
  [[nodiscard]] Task<void> deleteKeyStoreEntry(std::string_view id, Progress progress = nullptr);
  /// Forgets a trusted device.
  [[nodiscard]] Task<void> removeTrustedDevice(std::string_view id, Progress progress = nullptr);

  // Administrative listings.

  /// A page of accounts.
  [[nodiscard]] Task<ListResponse> listAccounts(const ListParams& params, Progress progress = nullptr);
  /// A page of organizations.
  [[nodiscard]] Task<ListResponse> listOrgs(const ListParams& params, Progress progress = nullptr);
  /// A page of the change log.
  [[nodiscard]] Task<ListResponse> listChangeLogEntries(const ListParams& params, Progress progress = nullptr);
  /// A page of the request log.
  [[nodiscard]] Task<ListResponse> listRequestLogEntries(const ListParams& params, Progress progress = nullptr);

 private:
  // The operations' common shapes. Inputs are turned into params before the task is returned, so the
  // caller's arguments need not outlive it.
  template <class T>
  Task<T> record(std::string method, Json params, Progress progress);
  Task<void> none(std::string method, Json params, Progress progress);

  const ClientState& state_;
  std::shared_ptr<Sender> sender_;
  ClientHook hook_;
};

namespace detail {
/// Reads one record of a result; every failure becomes ENCODING_ERROR.
template <class T>
T readRecord(Json&& raw) {
  try {
    return fromRaw<T>(std::move(raw));
  } catch (const Err& e) {
    if (e.is(ErrorCode::ENCODING_ERROR)) throw;
    throw Err(ErrorCode::ENCODING_ERROR, e.message());
  } catch (const std::exception& e) {
    throw Err(ErrorCode::ENCODING_ERROR, e.what());
  }
}
}  // namespace detail

template <class T>
T Client::readResult(Json result) {
  if (!result.isObject()) throw Err(ErrorCode::ENCODING_ERROR, "The result is not a record.");
  return detail::readRecord<T>(std::move(result));
}

template <class T>
std::vector<T> Client::readResults(Json result) {
  if (!result.isArray()) throw Err(ErrorCode::ENCODING_ERROR, "The result is not a list.");
  std::vector<T> out;
  out.reserve(result.asArray().size());
  for (Json& element : result.asArray()) out.push_back(readResult<T>(std::move(element)));
  return out;
}

}  // namespace qv
