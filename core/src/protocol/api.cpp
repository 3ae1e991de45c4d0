/*
 * Declares the field tables of the protocol's request and response types, each pairing a name with
 * a pointer to the member of the same spelling. The compiler checks the pointer but not the
 * string, so a misspelled name still builds and merely registers a different name. A member that
 * is not added here is absent from its table. Types that share names share no code, so a rename
 * has to be repeated in each table concerned.
 */
#include "quorvane/protocol/api.hpp"

namespace qv {

// Lists verify, account and auth just as RecoverAccountParams does, and adds authToken and invite.
FieldTable CreateAccountParams::makeFields() {
  return Fields<CreateAccountParams>()
      .add("authToken", &CreateAccountParams::authToken)
      .add("verify", &CreateAccountParams::verify)
      .add("invite", &CreateAccountParams::invite)
      .add("account", &CreateAccountParams::account)
      .add("auth", &CreateAccountParams::auth)
      .build();
}

// Has no authToken entry, unlike account creation; verify is the only entry here besides the
// account and auth objects.
FieldTable RecoverAccountParams::makeFields() {
  return Fields<RecoverAccountParams>()
      .add("verify", &RecoverAccountParams::verify)
      .add("account", &RecoverAccountParams::account)
      .add("auth", &RecoverAccountParams::auth)
      .build();
}

// The email is paired with an authToken, the same two names that StartCreateSessionParams begins
// with in the opposite order.
FieldTable ChangeEmailParams::makeFields() {
  return Fields<ChangeEmailParams>()
      .add("authToken", &ChangeEmailParams::authToken)
      .add("email", &ChangeEmailParams::email)
      .build();
}

FieldTable StartCreateSessionParams::makeFields() {
  return Fields<StartCreateSessionParams>()
      .add("email", &StartCreateSessionParams::email)
      .add("authToken", &StartCreateSessionParams::authToken)
      .add("asAdmin", &StartCreateSessionParams::asAdmin)
      .build();
}

// The names accountId and srpId return in CompleteCreateSessionParams, so both tables must keep
// the same spelling for a caller to carry the values from one step to the next.
FieldTable StartCreateSessionResponse::makeFields() {
  return Fields<StartCreateSessionResponse>()
      .add("accountId", &StartCreateSessionResponse::accountId)
      .add("srpId", &StartCreateSessionResponse::srpId)
      .add("keyParams", &StartCreateSessionResponse::keyParams)
      .add("B", &StartCreateSessionResponse::B)
      .build();
}

// The one-letter names are capitals, and names are plain strings, so "a" would be a different
// entry from "A".
FieldTable CompleteCreateSessionParams::makeFields() {
  return Fields<CompleteCreateSessionParams>()
      .add("srpId", &CompleteCreateSessionParams::srpId)
      .add("accountId", &CompleteCreateSessionParams::accountId)
      .add("addTrustedDevice", &CompleteCreateSessionParams::addTrustedDevice)
      .add("A", &CompleteCreateSessionParams::A)
      .add("M", &CompleteCreateSessionParams::M)
      .build();
}

// Shares mfaOrder with AuthInfo and keyParams with StartCreateSessionResponse; renaming either
// here alone would make the types disagree.
FieldTable UpdateAuthParams::makeFields() {
  return Fields<UpdateAuthParams>()
      .add("mfaOrder", &UpdateAuthParams::mfaOrder)
      .add("verifier", &UpdateAuthParams::verifier)
      .add("keyParams", &UpdateAuthParams::keyParams)
      .build();
}

// There is no id entry at this stage. The id first appears in the matching response and is listed
// again by the completing request.
FieldTable StartRegisterAuthenticatorParams::makeFields() {
  return Fields<StartRegisterAuthenticatorParams>()
      .add("type", &StartRegisterAuthenticatorParams::type)
      .add("purposes", &StartRegisterAuthenticatorParams::purposes)
      .add("data", &StartRegisterAuthenticatorParams::data)
      .add("device", &StartRegisterAuthenticatorParams::device)
      .build();
}

// Repeats type and data from the request under the same names, but the pointers belong to this
// class, so the two data members may have different types.
FieldTable StartRegisterAuthenticatorResponse::makeFields() {
  return Fields<StartRegisterAuthenticatorResponse>()
      .add("id", &StartRegisterAuthenticatorResponse::id)
      .add("type", &StartRegisterAuthenticatorResponse::type)
      .add("data", &StartRegisterAuthenticatorResponse::data)
      .build();
}

FieldTable CompleteRegisterMFAuthenticatorParams::makeFields() {
  return Fields<CompleteRegisterMFAuthenticatorParams>()
      .add("id", &CompleteRegisterMFAuthenticatorParams::id)
      .add("data", &CompleteRegisterMFAuthenticatorParams::data)
      .build();
}

// Has the same two names as its request, yet it is a separate table: a field added to one does not
// appear in the other.
FieldTable CompleteRegisterMFAuthenticatorResponse::makeFields() {
  return Fields<CompleteRegisterMFAuthenticatorResponse>()
      .add("id", &CompleteRegisterMFAuthenticatorResponse::id)
      .add("data", &CompleteRegisterMFAuthenticatorResponse::data)
      .build();
}

// The names authenticatorId and authenticatorIndex are separate entries, as are type and
// supportedTypes. Neither of a pair stands in for the other in the table, so both must stay
// listed.
FieldTable StartAuthRequestParams::makeFields() {
  return Fields<StartAuthRequestParams>()
      .add("email", &StartAuthRequestParams::email)
      .add("type", &StartAuthRequestParams::type)
      .add("authenticatorId", &StartAuthRequestParams::authenticatorId)
      .add("authenticatorIndex", &StartAuthRequestParams::authenticatorIndex)
      .add("supportedTypes", &StartAuthRequestParams::supportedTypes)
      .add("purpose", &StartAuthRequestParams::purpose)
      .add("data", &StartAuthRequestParams::data)
      .build();
}

// The longest table here, with ten entries. It keeps requestStatus apart from accountStatus, and
// the latter, like deviceTrusted, is listed again in CompleteAuthRequestResponse.
FieldTable StartAuthRequestResponse::makeFields() {
  return Fields<StartAuthRequestResponse>()
      .add("id", &StartAuthRequestResponse::id)
      .add("email", &StartAuthRequestResponse::email)
      .add("token", &StartAuthRequestResponse::token)
      .add("data", &StartAuthRequestResponse::data)
      .add("type", &StartAuthRequestResponse::type)
      .add("purpose", &StartAuthRequestResponse::purpose)
      .add("authenticatorId", &StartAuthRequestResponse::authenticatorId)
      .add("requestStatus", &StartAuthRequestResponse::requestStatus)
      .add("accountStatus", &StartAuthRequestResponse::accountStatus)
      .add("deviceTrusted", &StartAuthRequestResponse::deviceTrusted)
      .build();
}

// Takes up email and id, which StartAuthRequestResponse also lists, and adds data; type and
// purpose are not repeated.
FieldTable CompleteAuthRequestParams::makeFields() {
  return Fields<CompleteAuthRequestParams>()
      .add("email", &CompleteAuthRequestParams::email)
      .add("id", &CompleteAuthRequestParams::id)
      .add("data", &CompleteAuthRequestParams::data)
      .build();
}

// Lists no id or email, so a caller has to match this response to its request by other means. The
// status and trust entries use the same names as in the starting response.
FieldTable CompleteAuthRequestResponse::makeFields() {
  return Fields<CompleteAuthRequestResponse>()
      .add("accountStatus", &CompleteAuthRequestResponse::accountStatus)
      .add("deviceTrusted", &CompleteAuthRequestResponse::deviceTrusted)
      .add("legacyData", &CompleteAuthRequestResponse::legacyData)
      .build();
}

// Gathers devices, authenticators, sessions, key store entries and invites in one table. Of these
// names only mfaOrder is shared with UpdateAuthParams.
FieldTable AuthInfo::makeFields() {
  return Fields<AuthInfo>()
      .add("trustedDevices", &AuthInfo::trustedDevices)
      .add("authenticators", &AuthInfo::authenticators)
      .add("mfaOrder", &AuthInfo::mfaOrder)
      .add("sessions", &AuthInfo::sessions)
      .add("keyStoreEntries", &AuthInfo::keyStoreEntries)
      .add("invites", &AuthInfo::invites)
      .build();
}

// An invite is named by two entries, org and id, in the way an attachment is named by vault and id
// below.
FieldTable GetInviteParams::makeFields() {
  return Fields<GetInviteParams>()
      .add("org", &GetInviteParams::org)
      .add("id", &GetInviteParams::id)
      .build();
}

FieldTable GetAttachmentParams::makeFields() {
  return Fields<GetAttachmentParams>()
      .add("vault", &GetAttachmentParams::vault)
      .add("id", &GetAttachmentParams::id)
      .build();
}

// Identical in names to GetAttachmentParams but kept as its own type, so a change to how
// attachments are identified has to be made in both tables.
FieldTable DeleteAttachmentParams::makeFields() {
  return Fields<DeleteAttachmentParams>()
      .add("vault", &DeleteAttachmentParams::vault)
      .add("id", &DeleteAttachmentParams::id)
      .build();
}

FieldTable GetLegacyDataParams::makeFields() {
  return Fields<GetLegacyDataParams>()
      .add("email", &GetLegacyDataParams::email)
      .add("verify", &GetLegacyDataParams::verify)
      .build();
}

// Lists no id, whereas GetKeyStoreEntryParams asks for one along with an authToken.
FieldTable CreateKeyStoreEntryParams::makeFields() {
  return Fields<CreateKeyStoreEntryParams>()
      .add("authenticatorId", &CreateKeyStoreEntryParams::authenticatorId)
      .add("data", &CreateKeyStoreEntryParams::data)
      .build();
}

FieldTable GetKeyStoreEntryParams::makeFields() {
  return Fields<GetKeyStoreEntryParams>()
      .add("id", &GetKeyStoreEntryParams::id)
      .add("authToken", &GetKeyStoreEntryParams::authToken)
      .build();
}

// Sorting uses two entries, orderBy for what to sort on and orderByDirection for which way, so a
// caller that sets one should consider the other.
FieldTable ListParams::makeFields() {
  return Fields<ListParams>()
      .add("limit", &ListParams::limit)
      .add("offset", &ListParams::offset)
      .add("query", &ListParams::query)
      .add("orderBy", &ListParams::orderBy)
      .add("orderByDirection", &ListParams::orderByDirection)
      .build();
}

// Repeats offset from ListParams but not limit, so the size of a page has to be taken from items
// or remembered from the request.
FieldTable ListResponse::makeFields() {
  return Fields<ListResponse>()
      .add("items", &ListResponse::items)
      .add("offset", &ListResponse::offset)
      .add("total", &ListResponse::total)
      .build();
}

}  // namespace qv
