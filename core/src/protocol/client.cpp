/*
 * Turns each server method into one signed request and a typed result. The public methods write
 * their arguments as a JSON array and pass it with the method's wire name to record, none or
 * textResult, which differ only in what they do with the result. All of these go through call,
 * which signs, sends, checks the answer and reports the outcome to the hook. The public methods
 * are not coroutines themselves, so their arguments are serialized before they return and need not
 * outlive the call. The Client must outlive the task.
 */
#include "quorvane/protocol/client.hpp"

#include <utility>

namespace qv {
namespace {

using Progress = std::shared_ptr<RequestProgress>;

// Parameters are a JSON array even when there are none, so the server finds the same shape in
// every request.
Json noInput() { return Json::array(); }

Json idInput(std::string_view id) {
  Json::Array params;
  // The id is copied into the array, so the view may end as soon as the method has returned its
  // task.
  params.emplace_back(std::string(id));
  return Json(std::move(params));
}

Json recordInput(const Serializable& record) {
  Json::Array params;
  // The record becomes the single element of the array. It is written out now, so later changes to
  // it do not reach the request.
  params.push_back(record.toRaw());
  return Json(std::move(params));
}

Task<std::string> textResult(Client& client, std::string method, Json params, Progress progress) {
  auto calling = client.call(std::move(method), std::move(params), std::move(progress));
  Response response = co_await std::move(calling);
  // Checked after call has accepted the answer, so the hook has already been told of a success
  // when this throws.
  if (!response.result.isString()) throw Err(ErrorCode::ENCODING_ERROR, "The result is not a text.");
  co_return std::move(response.result.asString());
}

}  // namespace

Client::Client(const ClientState& state, std::shared_ptr<Sender> sender, ClientHook hook)
    : state_(state), sender_(std::move(sender)), hook_(std::move(hook)) {}

// Sends one request and returns its checked response. The order is fixed: sign, send, look for a
// server error, then check the signature. Whichever way it ends, the hook runs once, and every
// failure reaches the caller as an Err. Both progress and hook are optional.
Task<Response> Client::call(std::string method, Json params, std::shared_ptr<RequestProgress> progress) {
  // The session is read once: the answer is checked against the session the call was signed with, even
  // when a logout or login happens while the call is under way.
  const std::optional<Session> session = state_.session();
  Request request;
  request.method = std::move(method);
  request.params = std::move(params);
  request.device = state_.device();

  // Reports to progress first, then to the hook. The response is null when none arrived, and
  // otherwise points to the one that was refused.
  auto failed = [&](const Err& err, const Response* response) {
    if (progress) progress->setError(err);
    if (hook_) hook_(request, response, err);
  };

  std::optional<Err> failure;
  Response response;
  try {
    // Signed only once method and params are in place, because the signature covers params. It
    // happens inside the try so that a session without a key is reported like a failed send.
    if (session) session->authenticate(request);
    // progress is copied rather than moved, because failed still needs it if something goes wrong
    // later.
    auto sending = sender_->send(request, progress);
    response = co_await std::move(sending);
  } catch (...) {
    // Whatever was thrown becomes an Err, so the hook and the caller have one error type to deal
    // with.
    failure = Err::from(std::current_exception());
  }
  if (failure) {
    failed(*failure, nullptr);
    throw *failure;
  }

  if (response.error) {
    // Kept as the wire text, so that codes this client does not know still reach the caller.
    Err err(response.error->code, response.error->message);
    failed(err, &response);
    throw err;
  }
  // A call made without a session has no key to check against and skips this test. With a session,
  // an answer that is unsigned or does not match counts as a failure, even though the server
  // reported none.
  if (session && !session->verify(response)) {
    Err err(ErrorCode::INVALID_RESPONSE);
    failed(err, &response);
    throw err;
  }
  // Success is an empty error together with the response. Progress gets no word of it here.
  if (hook_) hook_(request, &response, std::nullopt);
  co_return response;
}

// Reads the result as a T. This runs after call has finished, so an unreadable result throws to
// the caller although the hook has seen a success.
template <class T>
Task<T> Client::record(std::string method, Json params, Progress progress) {
  auto calling = call(std::move(method), std::move(params), std::move(progress));
  Response response = co_await std::move(calling);
  co_return readResult<T>(std::move(response.result));
}

// For methods whose result does not matter. The answer still passes all the checks in call, so an
// error from the server is thrown here too.
Task<void> Client::none(std::string method, Json params, Progress progress) {
  auto calling = call(std::move(method), std::move(params), std::move(progress));
  (void)co_await std::move(calling);
}

// Authentication.

Task<StartRegisterAuthenticatorResponse> Client::startRegisterAuthenticator(
    const StartRegisterAuthenticatorParams& params, Progress progress) {
  // The text is the method name on the wire. It must match the server's name and does not follow a
  // renaming of the C++ method.
  return record<StartRegisterAuthenticatorResponse>("startRegisterAuthenticator", recordInput(params),
                                                    std::move(progress));
}

Task<CompleteRegisterMFAuthenticatorResponse> Client::completeRegisterAuthenticator(
    const CompleteRegisterMFAuthenticatorParams& params, Progress progress) {
  return record<CompleteRegisterMFAuthenticatorResponse>("completeRegisterAuthenticator", recordInput(params),
                                                         std::move(progress));
}

Task<void> Client::deleteAuthenticator(std::string_view id, Progress progress) {
  // Takes the bare id as its parameter, not a record holding it: ["abc"] for the id abc.
  return none("deleteAuthenticator", idInput(id), std::move(progress));
}

Task<StartAuthRequestResponse> Client::startAuthRequest(const StartAuthRequestParams& params, Progress progress) {
  return record<StartAuthRequestResponse>("startAuthRequest", recordInput(params), std::move(progress));
}

Task<CompleteAuthRequestResponse> Client::completeAuthRequest(const CompleteAuthRequestParams& params,
                                                              Progress progress) {
  return record<CompleteAuthRequestResponse>("completeAuthRequest", recordInput(params), std::move(progress));
}

Task<StartCreateSessionResponse> Client::startCreateSession(const StartCreateSessionParams& params,
                                                            Progress progress) {
  return record<StartCreateSessionResponse>("startCreateSession", recordInput(params), std::move(progress));
}

Task<void> Client::updateAuth(const UpdateAuthParams& params, Progress progress) {
  return none("updateAuth", recordInput(params), std::move(progress));
}

Task<Session> Client::completeCreateSession(const CompleteCreateSessionParams& params, Progress progress) {
  // The new session is only returned. Calls are signed with what state_.session() gives, so the
  // caller has to store it there before it takes effect.
  return record<Session>("completeCreateSession", recordInput(params), std::move(progress));
}

Task<void> Client::revokeSession(std::string_view id, Progress progress) {
  // The answer is checked against the session this call was signed with, so revoking that very
  // session still works if the state drops it meanwhile.
  return none("revokeSession", idInput(id), std::move(progress));
}

// Accounts.

Task<Account> Client::createAccount(const CreateAccountParams& params, Progress progress) {
  return record<Account>("createAccount", recordInput(params), std::move(progress));
}

Task<Account> Client::getAccount(Progress progress) {
  // No id is sent; what ties the request to an account is the session named in its signature.
  return record<Account>("getAccount", noInput(), std::move(progress));
}

Task<AuthInfo> Client::getAuthInfo(Progress progress) {
  return record<AuthInfo>("getAuthInfo", noInput(), std::move(progress));
}

Task<Account> Client::updateAccount(const Account& account, Progress progress) {
  // Sends the whole account and returns the server's answer as a new object. The one passed in
  // stays unchanged, so the caller has to take over the result.
  return record<Account>("updateAccount", recordInput(account), std::move(progress));
}

Task<Account> Client::changeEmail(const ChangeEmailParams& params, Progress progress) {
  return record<Account>("changeEmail", recordInput(params), std::move(progress));
}

Task<Account> Client::recoverAccount(const RecoverAccountParams& params, Progress progress) {
  return record<Account>("recoverAccount", recordInput(params), std::move(progress));
}

// Names no account in its parameters, so the session in force when the task runs decides which one
// is meant.
Task<void> Client::deleteAccount(Progress progress) { return none("deleteAccount", noInput(), std::move(progress)); }

// Organizations and vaults.

Task<Org> Client::createOrg(const Org& org, Progress progress) {
  return record<Org>("createOrg", recordInput(org), std::move(progress));
}

Task<Org> Client::getOrg(std::string_view id, Progress progress) {
  return record<Org>("getOrg", idInput(id), std::move(progress));
}

Task<Org> Client::updateOrg(const Org& org, Progress progress) {
  // As with accounts, the whole organization goes out, and the returned copy is the one to keep.
  return record<Org>("updateOrg", recordInput(org), std::move(progress));
}

Task<void> Client::deleteOrg(std::string_view id, Progress progress) {
  return none("deleteOrg", idInput(id), std::move(progress));
}

Task<Vault> Client::createVault(const Vault& vault, Progress progress) {
  return record<Vault>("createVault", recordInput(vault), std::move(progress));
}

Task<Vault> Client::getVault(std::string_view id, Progress progress) {
  return record<Vault>("getVault", idInput(id), std::move(progress));
}

Task<Vault> Client::updateVault(const Vault& vault, Progress progress) {
  // The vault passed in is not touched. Whatever the server changed is found only in the returned
  // vault.
  return record<Vault>("updateVault", recordInput(vault), std::move(progress));
}

Task<void> Client::deleteVault(std::string_view id, Progress progress) {
  return none("deleteVault", idInput(id), std::move(progress));
}

// Invitations and attachments.

Task<Invite> Client::getInvite(const GetInviteParams& params, Progress progress) {
  return record<Invite>("getInvite", recordInput(params), std::move(progress));
}

Task<void> Client::acceptInvite(const Invite& invite, Progress progress) {
  // Sends the invite as it stands, so the caller must have completed it beforehand. Nothing comes
  // back but success or an error.
  return none("acceptInvite", recordInput(invite), std::move(progress));
}

Task<std::string> Client::createAttachment(const Attachment& attachment, Progress progress) {
  // This result is a plain text rather than a record, hence textResult. The text is returned and
  // not written into the attachment, which is const here.
  return textResult(*this, "createAttachment", recordInput(attachment), std::move(progress));
}

Task<Attachment> Client::getAttachment(const GetAttachmentParams& params, Progress progress) {
  return record<Attachment>("getAttachment", recordInput(params), std::move(progress));
}

Task<void> Client::deleteAttachment(const DeleteAttachmentParams& params, Progress progress) {
  return none("deleteAttachment", recordInput(params), std::move(progress));
}

// Earlier-generation accounts.

Task<PBES2Container> Client::getLegacyData(const GetLegacyDataParams& params, Progress progress) {
  // Returned in its container form; nothing is decrypted here.
  return record<PBES2Container>("getLegacyData", recordInput(params), std::move(progress));
}

Task<void> Client::deleteLegacyAccount(Progress progress) {
  // Like deleteAccount, this sends no id and depends on the session.
  return none("deleteLegacyAccount", noInput(), std::move(progress));
}

// Key store.

Task<KeyStoreEntry> Client::createKeyStoreEntry(const CreateKeyStoreEntryParams& params, Progress progress) {
  return record<KeyStoreEntry>("createKeyStoreEntry", recordInput(params), std::move(progress));
}

Task<KeyStoreEntry> Client::getKeyStoreEntry(const GetKeyStoreEntryParams& params, Progress progress) {
  // Takes a parameter record, while deleting an entry below takes only the id. The two shapes must
  // not be swapped.
  return record<KeyStoreEntry>("getKeyStoreEntry", recordInput(params), std::move(progress));
}

Task<void> Client::deleteKeyStoreEntry(std::string_view id, Progress progress) {
  return none("deleteKeyStoreEntry", idInput(id), std::move(progress));
}

Task<void> Client::removeTrustedDevice(std::string_view id, Progress progress) {
  return none("removeTrustedDevice", idInput(id), std::move(progress));
}

// Administrative listings.

Task<ListResponse> Client::listAccounts(const ListParams& params, Progress progress) {
  // The four listings share the same parameter and response types and differ only in the method
  // name, so a mixed-up name would still compile.
  return record<ListResponse>("listAccounts", recordInput(params), std::move(progress));
}

Task<ListResponse> Client::listOrgs(const ListParams& params, Progress progress) {
  return record<ListResponse>("listOrgs", recordInput(params), std::move(progress));
}

Task<ListResponse> Client::listChangeLogEntries(const ListParams& params, Progress progress) {
  return record<ListResponse>("listChangeLogEntries", recordInput(params), std::move(progress));
}

Task<ListResponse> Client::listRequestLogEntries(const ListParams& params, Progress progress) {
  return record<ListResponse>("listRequestLogEntries", recordInput(params), std::move(progress));
}

}  // namespace qv
