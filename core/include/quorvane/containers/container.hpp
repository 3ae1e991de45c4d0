#pragma once
// Encryption containers: one AES-GCM encrypted byte string with its parameters, and the key that
// opens it while unlocked. The key never reaches the raw form.
//
// Raw-form order: encryptionParams, keyParams, accessors, the fields of a derived record, then
// encryptedData, kind and version. A derived record builds its field table with the static helpers:
//
//   Fields<Vault> f;
//   headFields(f);                 // the container's leading fields
//   f.add("id", &Vault::id) ...;   // the record's own fields
//   tailFields(f);                 // encryptedData
//
// Every heavy operation has an awaitable form that does the cryptography on the worker pool and
// touches the container only on the awaiting coroutine's thread. These copy their arguments before
// they return, so the caller's buffers need not outlive the task; the container itself must, and it
// should see one such operation at a time.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quorvane/async/async.hpp"
#include "quorvane/crypto/crypto_params.hpp"
#include "quorvane/encoding/bytes.hpp"
#include "quorvane/encoding/serializable.hpp"

namespace qv {

/// A party that is to open a shared container: its id and RSA public key (SubjectPublicKeyInfo DER).
struct AccessorSubject {
  std::string id;
  Bytes publicKey;
};

/// A party opening a shared container: its id and RSA private key (PKCS #8 DER).
struct Identity {
  std::string id;
  BytesView privateKey;
};

/// The encrypted data and its parameters, and the key while unlocked.
class BaseContainer : public Serializable {
 public:
  /// Length in bytes of the IV and of the additional data drawn for every encryption.
  static constexpr std::size_t kIvLength = 16;

  /// How `encryptedData` was produced; IV and additional data are renewed by every `setData`.
  AESEncryptionParams encryptionParams;
  /// Ciphertext followed by the tag; absent while the container is empty.
  std::optional<Bytes> encryptedData;

  /// Encrypts and stores the data under a fresh IV and additional data. ENCRYPTION_FAILED "No encryption
  /// key provided!" while locked; on any failure the previous parameters and data stay.
  void setData(BytesView data);
  /// `setData` of the concatenation of the parts, encrypted piece by piece without joining them.
  void setDataParts(std::span<const BytesView> parts);
  /// The decrypted data. DECRYPTION_FAILED while locked, while empty, or when the data do not open.
  [[nodiscard]] SecretBytes getData() const;
  /// `setData` with the encryption on the worker pool.
  [[nodiscard]] Task<void> setDataAsync(BytesView data) { return setDataTask(SecretBytes(data)); }
  /// `setDataParts` with the encryption on the worker pool. Unlike the other awaitable forms it does not
  /// copy its input: the parts' memory must stay alive and unchanged until the task completes.
  [[nodiscard]] Task<void> setDataPartsAsync(std::vector<BytesView> parts);
  /// `getData` with the decryption on the worker pool.
  [[nodiscard]] Task<SecretBytes> getDataAsync() const;

  /// Forgets (wipes) the key; the data stay. Derived records also forget their decrypted secrets.
  virtual void lock() noexcept;
  /// True while no key is held.
  [[nodiscard]] bool locked() const noexcept { return key_.empty(); }
  /// True once there is encrypted data.
  [[nodiscard]] bool hasData() const noexcept { return encryptedData.has_value(); }
  /// True when both hold the same key (or both none).
  [[nodiscard]] bool holdsSameKeyAs(const BaseContainer& other) const noexcept;

  /// Gives a clone the key that this container holds, so that a clone of an unlocked container is unlocked.
  void copyTransientTo(Serializable& clone) const override;

  /// Adds the fields that stand before a derived record's own fields.
  template <class Self>
  static void headFields(Fields<Self>& fields) {
    fields.add("encryptionParams", &BaseContainer::encryptionParams);
  }
  /// Adds the fields that stand after a derived record's own fields.
  template <class Self>
  static void tailFields(Fields<Self>& fields) {
    fields.add("encryptedData", &BaseContainer::encryptedData);
  }

 protected:
  BaseContainer() = default;
  BaseContainer(const BaseContainer&) = default;
  BaseContainer(BaseContainer&&) = default;
  BaseContainer& operator=(const BaseContainer&) = default;
  BaseContainer& operator=(BaseContainer&&) = default;

  /// The key held while unlocked (empty while locked).
  [[nodiscard]] const SecretBytes& key() const noexcept { return key_; }
  /// Holds a key (an empty one locks).
  void setKey(SecretBytes key) noexcept;

 private:
  Task<void> setDataTask(SecretBytes data);

  SecretBytes key_;
};

/// A container whose key the caller gives directly.
class SimpleContainer : public BaseContainer {
  QV_RECORD("simplecontainer")
 public:
  /// Holds the given key; nothing is checked.
  void unlock(BytesView key);

  static FieldTable makeFields();
};

/// A container whose key is derived from a password with PBKDF2.
class PBES2Container : public BaseContainer {
  QV_RECORD("pbes2container")
 public:
  /// Length in bytes of the salt drawn at the first unlock.
  static constexpr std::size_t kSaltLength = 16;

  /// How the key is derived from the password.
  PBKDF2Params keyParams;

  /// A new container whose key derivation runs `iterations` rounds (fast containers for tests).
  [[nodiscard]] static PBES2Container withIterations(std::int64_t iterations);

  /// Derives the key from the password's UTF-8 bytes (drawing the salt first when there is none) and,
  /// when there is data, proves it by decrypting once. A wrong password fails with DECRYPTION_FAILED
  /// and changes nothing (a drawn salt is kept only on success).
  void unlock(BytesView password);
  /// `unlock` with a password text.
  void unlock(std::string_view password) { unlock(asBytes(password)); }
  /// `unlock` with derivation and proof on the worker pool.
  [[nodiscard]] Task<void> unlockAsync(BytesView password) { return unlockTask(SecretBytes(password)); }
  /// `unlockAsync` with a password text.
  [[nodiscard]] Task<void> unlockAsync(std::string_view password) { return unlockAsync(asBytes(password)); }

  /// Adds the fields that stand before a derived record's own fields.
  template <class Self>
  static void headFields(Fields<Self>& fields) {
    BaseContainer::headFields(fields);
    fields.add("keyParams", &PBES2Container::keyParams);
  }

  static FieldTable makeFields();

 private:
  Task<void> unlockTask(SecretBytes password);
};

/// One party's wrapped copy of a shared container's key.
class Accessor : public Serializable {
  QV_RECORD("accessor")
 public:
  /// The key owner (an account id for vaults and organizations).
  std::string id;
  /// The container's key encrypted with RSA-OAEP under the owner's public key.
  Bytes encryptedKey;
  /// The public key that `encryptedKey` was made with.
  std::optional<Bytes> publicKey;

  static FieldTable makeFields();
};

/// A container with a random key wrapped with RSA-OAEP for every party that may open it.
class SharedContainer : public BaseContainer {
  QV_RECORD("sharedcontainer")
 public:
  /// How the key is wrapped for each accessor.
  RSAEncryptionParams keyParams;
  /// One entry per party that can open the container, in the order they were given.
  std::vector<Accessor> accessors;

  /// Unwraps the key from the identity's accessor; does nothing while unlocked. MISSING_ACCESS "No
  /// appropriate accessor found." without an accessor for the id, DECRYPTION_FAILED when the private key
  /// does not open it.
  void unlock(const Identity& identity);
  /// `unlock` with the unwrapping on the worker pool.
  [[nodiscard]] Task<void> unlockAsync(const Identity& identity) {
    return unlockTask(identity.id, SecretBytes(identity.privateKey));
  }

  /// Rotates the key, re-encrypts the data under it and wraps it for exactly these subjects, in order;
  /// the new key stays held. All or nothing: on any failure key, data and accessors stay as they were.
  /// A filled container must be unlocked first (plain failure otherwise).
  void updateAccessors(std::span<const AccessorSubject> subjects);
  /// `updateAccessors` with the cryptography on the worker pool.
  [[nodiscard]] Task<void> updateAccessorsAsync(std::vector<AccessorSubject> subjects);

  /// Adds the fields that stand before a derived record's own fields.
  template <class Self>
  static void headFields(Fields<Self>& fields) {
    BaseContainer::headFields(fields);
    fields.add("keyParams", &SharedContainer::keyParams);
    fields.add("accessors", &SharedContainer::accessors);
  }

  static FieldTable makeFields();

 private:
  Task<void> unlockTask(std::string id, SecretBytes privateKey);
};

}  // namespace qv
