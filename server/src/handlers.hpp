#pragma once
// Registration of the operation handlers, one group per file.

namespace qv::server {

class Dispatcher;

/// Authentication requests (startAuthRequest, completeAuthRequest) and the account's authenticators.
void registerAuthHandlers(Dispatcher& dispatcher);
/// The SRP login and sessions (startCreateSession, completeCreateSession, updateAuth, revokeSession,
/// getAuthInfo, removeTrustedDevice) and the key store entries.
void registerSessionHandlers(Dispatcher& dispatcher);
/// createAccount, getAccount, updateAccount, changeEmail, recoverAccount, deleteAccount and the
/// legacy-data operations.
void registerAccountHandlers(Dispatcher& dispatcher);
/// Organizations and invitations.
void registerOrgHandlers(Dispatcher& dispatcher);
/// Vaults and attachments.
void registerVaultHandlers(Dispatcher& dispatcher);
/// The administrative listings.
void registerAdminHandlers(Dispatcher& dispatcher);

}  // namespace qv::server
