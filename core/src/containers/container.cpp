/*
 * Encrypts a container's data under a symmetric key and obtains that key in one of three ways:
 * given directly, derived from a password, or unwrapped from an accessor with a private key. The
 * free functions work on values passed to them and return complete results; the methods assign
 * these to the container only after success, so a failure leaves it as it was. The awaitable forms
 * hand the same functions to offload and store the result after the wait. Data can be read or
 * written only while the container holds a key.
 */
#include "quorvane/containers/container.hpp"

#include <algorithm>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

#include "quorvane/crypto/crypto.hpp"
#include "quorvane/encoding/error.hpp"

namespace qv {
namespace {

// The outcome of one encryption: the parameters it used and the ciphertext with its tag.
struct Sealed {
  AESEncryptionParams params;
  Bytes data;
};

// Encrypts the concatenated parts under a fresh IV and fresh additional data; the other parameters
// stay as given.
Sealed sealParts(BytesView key, std::span<const BytesView> parts, AESEncryptionParams params) {
  if (key.empty()) fail(ErrorCode::ENCRYPTION_FAILED, "No encryption key provided!");
  CryptoProvider& crypto = getCryptoProvider();
  // Decryption needs exactly these values, so they return with the ciphertext and have to be
  // stored together with it. Reusing an IV under the same key would break modes such as GCM.
  params.iv = crypto.randomBytes(BaseContainer::kIvLength);
  params.additionalData = crypto.randomBytes(BaseContainer::kIvLength);
  Bytes ciphertext = parts.size() == 1 ? crypto.encrypt(key, parts[0], params)
                                       : crypto.encryptParts(key, parts, params);
  return {std::move(params), std::move(ciphertext)};
}

Sealed seal(BytesView key, BytesView data, const AESEncryptionParams& params) {
  return sealParts(key, std::span<const BytesView>(&data, 1), params);
}

SecretBytes unseal(BytesView key, const std::optional<Bytes>& data, const AESEncryptionParams& params) {
  // A missing key and missing data end in the same error.
  if (key.empty() || !data) fail(ErrorCode::DECRYPTION_FAILED);
  return getCryptoProvider().decrypt(key, *data, params);
}

// Derives a password's key and, when there is data, proves it by decrypting once.
SecretBytes deriveAndProve(BytesView password, const PBKDF2Params& keyParams, const std::optional<Bytes>& data,
                           const AESEncryptionParams& encryptionParams) {
  SecretBytes key = getCryptoProvider().deriveKey(password, keyParams);
  // The plaintext is dropped; only the success of the decryption counts. Without data there is
  // nothing to check against, and the key is returned unproven.
  if (data) (void)unseal(key, data, encryptionParams);
  return key;
}

// Returns a pointer into the given vector, valid only until that vector changes, or null when no
// id matches. With duplicate ids the first one is taken.
const Accessor* findAccessor(const std::vector<Accessor>& accessors, std::string_view id) {
  auto it = std::find_if(accessors.begin(), accessors.end(), [&](const Accessor& a) { return a.id == id; });
  return it == accessors.end() ? nullptr : &*it;
}

SecretBytes unwrapKey(BytesView privateKey, const Accessor& accessor, const RSAEncryptionParams& keyParams) {
  return getCryptoProvider().decrypt(privateKey, accessor.encryptedKey, keyParams);
}

// Everything a key rotation changes, computed before any of it is applied.
struct Rekeyed {
  SecretBytes key;
  // Empty when the container held no data; its parameters and data then stay untouched.
  std::optional<Sealed> sealed;
  std::vector<Accessor> accessors;
};

// Decrypts with the old key, makes a new one, encrypts the data again and wraps the new key once
// for each subject. Since the data is sealed under a new key, the old key does not open the new
// ciphertext. An empty subject list gives an empty accessor list.
Rekeyed rekey(BytesView oldKey, const std::optional<Bytes>& data, const AESEncryptionParams& encryptionParams,
              const RSAEncryptionParams& keyParams, std::span<const AccessorSubject> subjects) {
  CryptoProvider& crypto = getCryptoProvider();
  Rekeyed out;
  std::optional<SecretBytes> plaintext;
  // This comes first, so a wrong old key ends the rotation before a new key is made.
  if (data) plaintext = unseal(oldKey, data, encryptionParams);
  out.key = crypto.generateKey(AESKeyParams());
  if (plaintext) out.sealed = seal(out.key, *plaintext, encryptionParams);
  out.accessors.reserve(subjects.size());
  for (const auto& subject : subjects) {
    Accessor accessor;
    accessor.id = subject.id;
    accessor.publicKey = subject.publicKey;
    accessor.encryptedKey = crypto.encrypt(subject.publicKey, out.key, keyParams);
    out.accessors.push_back(std::move(accessor));
  }
  return out;
}

constexpr const char* kUnlockBeforeUpdate = "Non-empty containers need to be unlocked before accessors can be updated!";

}  // namespace

// ---- BaseContainer ----
//
// The awaitable forms build their work as a named local before awaiting it (see offload).

void BaseContainer::setData(BytesView data) {
  Sealed sealed = seal(key_, data, encryptionParams);
  // The parameters and the ciphertext belong together and are replaced as a pair: the old
  // ciphertext cannot be decrypted with the new IV.
  encryptionParams = std::move(sealed.params);
  encryptedData = std::move(sealed.data);
}

void BaseContainer::setDataParts(std::span<const BytesView> parts) {
  Sealed sealed = sealParts(key_, parts, encryptionParams);
  encryptionParams = std::move(sealed.params);
  encryptedData = std::move(sealed.data);
}

SecretBytes BaseContainer::getData() const { return unseal(key_, encryptedData, encryptionParams); }

Task<void> BaseContainer::setDataTask(SecretBytes data) {
  if (key_.empty()) fail(ErrorCode::ENCRYPTION_FAILED, "No encryption key provided!");
  // The work owns copies of the key and parameters, so locking the container during the wait does
  // not disturb it. The container itself must outlive the task, which writes back into it.
  auto work = [key = key_, data = std::move(data), params = encryptionParams] { return seal(key, data, params); };
  Sealed sealed = co_await offload(std::move(work));
  encryptionParams = std::move(sealed.params);
  encryptedData = std::move(sealed.data);
}

// The parts are only views: the bytes they point to must stay alive and unchanged until the task
// has finished. setDataTask() owns its data instead.
Task<void> BaseContainer::setDataPartsAsync(std::vector<BytesView> parts) {
  if (key_.empty()) fail(ErrorCode::ENCRYPTION_FAILED, "No encryption key provided!");
  auto work = [key = key_, parts = std::move(parts), params = encryptionParams] {
    return sealParts(key, parts, params);
  };
  Sealed sealed = co_await offload(std::move(work));
  encryptionParams = std::move(sealed.params);
  encryptedData = std::move(sealed.data);
}

Task<SecretBytes> BaseContainer::getDataAsync() const {
  if (key_.empty() || !encryptedData) fail(ErrorCode::DECRYPTION_FAILED);
  // Key, ciphertext and parameters are copied at one moment, so a setData() during the wait cannot
  // pair the old ciphertext with new parameters.
  auto work = [key = key_, data = encryptedData, params = encryptionParams] { return unseal(key, data, params); };
  SecretBytes plaintext = co_await offload(std::move(work));
  co_return plaintext;
}

// Only the key goes; the encrypted data and its parameters stay for a later unlock.
void BaseContainer::lock() noexcept { key_.wipe(); }

void BaseContainer::setKey(SecretBytes key) noexcept { key_ = std::move(key); }

void BaseContainer::copyTransientTo(Serializable& clone) const {
  // The clone gets the same key state, so a locked container gives a locked clone. An object that
  // is not a container is left alone.
  if (auto* container = dynamic_cast<BaseContainer*>(&clone)) container->key_ = key_;
}

// ---- SimpleContainer ----

void SimpleContainer::unlock(BytesView key) { setKey(SecretBytes(key)); }

FieldTable SimpleContainer::makeFields() {
  Fields<SimpleContainer> fields;
  headFields(fields);
  tailFields(fields);
  return std::move(fields).build();
}

// ---- PBES2Container ----

PBES2Container PBES2Container::withIterations(std::int64_t iterations) {
  PBES2Container container;
  container.keyParams.iterations = iterations;
  return container;
}

void PBES2Container::unlock(BytesView password) {
  PBKDF2Params params = keyParams;
  // An empty salt means that no password has been set yet. Later unlocks must use the stored salt,
  // because another salt would give another key from the same password.
  if (params.salt.empty()) params.salt = getCryptoProvider().randomBytes(kSaltLength);
  SecretBytes key = deriveAndProve(password, params, encryptedData, encryptionParams);
  // Kept only once the key has been derived and proven, so a failed first unlock leaves the salt
  // empty.
  keyParams.salt = std::move(params.salt);
  setKey(std::move(key));
}

Task<void> PBES2Container::unlockTask(SecretBytes password) {
  PBKDF2Params params = keyParams;
  if (params.salt.empty()) params.salt = getCryptoProvider().randomBytes(kSaltLength);
  // The parameters are copied, not moved, into the work because their salt is still needed after
  // the wait.
  auto work = [password = std::move(password), params, data = encryptedData, encryption = encryptionParams] {
    return deriveAndProve(password, params, data, encryption);
  };
  SecretBytes key = co_await offload(std::move(work));
  keyParams.salt = std::move(params.salt);
  setKey(std::move(key));
}

FieldTable PBES2Container::makeFields() {
  Fields<PBES2Container> fields;
  headFields(fields);
  tailFields(fields);
  return std::move(fields).build();
}

// ---- Accessor ----

FieldTable Accessor::makeFields() {
  return Fields<Accessor>()
      .add("id", &Accessor::id)
      .add("encryptedKey", &Accessor::encryptedKey)
      .add("publicKey", &Accessor::publicKey)
      .build();
}

// ---- SharedContainer ----

// The synchronous forms are the awaitable ones run where they are called.

void SharedContainer::unlock(const Identity& identity) { runInline(unlockAsync(identity)); }

bool BaseContainer::holdsSameKeyAs(const BaseContainer& other) const noexcept {
  return constantTimeEqual(BytesView(key_.data(), key_.size()), BytesView(other.key_.data(), other.key_.size()));
}

void SharedContainer::updateAccessors(std::span<const AccessorSubject> subjects) {
  runInline(updateAccessorsAsync(std::vector<AccessorSubject>(subjects.begin(), subjects.end())));
}

Task<void> SharedContainer::unlockTask(std::string id, SecretBytes privateKey) {
  // An unlocked container returns at once, without looking at the id or the private key.
  if (!locked()) co_return;
  const Accessor* accessor = findAccessor(accessors, id);
  if (!accessor) fail(ErrorCode::MISSING_ACCESS, "No appropriate accessor found.");
  // The accessor is captured by value: the pointer into accessors would dangle if the list were
  // replaced during the wait.
  auto work = [privateKey = std::move(privateKey), accessor = *accessor, params = keyParams] {
    return unwrapKey(privateKey, accessor, params);
  };
  SecretBytes key = co_await offload(std::move(work));
  // Another unlock may have finished meanwhile; the key it holds is the same one.
  if (locked()) setKey(std::move(key));
}

Task<void> SharedContainer::updateAccessorsAsync(std::vector<AccessorSubject> subjects) {
  // A container without data may be given accessors while locked, since nothing has to be
  // decrypted with the old key.
  if (hasData() && locked()) throw Failure(kUnlockBeforeUpdate);
  auto work = [oldKey = key(), data = encryptedData, encryption = encryptionParams, params = keyParams,
               subjects = std::move(subjects)] { return rekey(oldKey, data, encryption, params, subjects); };
  Rekeyed next = co_await offload(std::move(work));
  if (next.sealed) {
    // No wait lies between these assignments, so other coroutines on the same thread see
    // parameters, data, accessors and key change together.
    encryptionParams = std::move(next.sealed->params);
    encryptedData = std::move(next.sealed->data);
  }
  accessors = std::move(next.accessors);
  setKey(std::move(next.key));
}

FieldTable SharedContainer::makeFields() {
  Fields<SharedContainer> fields;
  headFields(fields);
  tailFields(fields);
  return std::move(fields).build();
}

}  // namespace qv
