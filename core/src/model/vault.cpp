/*
 * Keeps a vault's items in step with their encrypted form in the shared container. Unlocking
 * decrypts and parses the items, committing writes and encrypts them again, and locking wipes
 * them. Changes to items reach encryptedData only through a commit, which needs the vault
 * unlocked. Merging takes in another unlocked copy along with its key, accessors and encrypted
 * data.
 */
#include "quorvane/model/vault.hpp"

#include <utility>
#include <vector>

#include "quorvane/encoding/encoding.hpp"
#include "quorvane/model/account.hpp"

namespace qv {
namespace {

// Works only on the text handed to it and touches no vault, which lets unlockAsync offload it.
VaultItemCollection parseItems(SecretBytes plaintext) {
  VaultItemCollection collection;
  collection.fromPlaintext(std::move(plaintext));
  return collection;
}

void requireUnlocked(const Account& account) {
  if (account.locked()) throw Failure("Account has to be unlocked first.");
}

}  // namespace

// The vault's own fields go between the head and tail fields, so the order of these three steps
// sets the order of the table.
FieldTable Vault::makeFields() {
  Fields<Vault> fields;
  headFields(fields);
  fields.add("id", &Vault::id)
      .add("org", &Vault::org)
      .add("name", &Vault::name)
      .add("owner", &Vault::owner)
      .add("created", &Vault::created)
      .add("updated", &Vault::updated)
      .add("revision", &Vault::revision);
  tailFields(fields);
  return std::move(fields).build();
}

// With an org named Team, a vault named Logins gives "Team / Logins"; without one it gives
// "Logins".
std::string Vault::label() const {
  return org ? org->name + " / " + name : name;
}

SecretBytes Vault::itemsBytes() const {
  return items.toSecretBytes();
}

void Vault::unlock(const Account& account) {
  runInline(unlockAsync(account));
}

Task<void> Vault::unlockAsync(const Account& account) {
  requireUnlocked(account);
  // No accessors means nobody has been given access yet. The account becomes the first accessor
  // and the current items are encrypted, so there is nothing to decrypt and the method returns
  // early.
  if (accessors.empty()) {
    std::vector<AccessorSubject> subjects{account.subject()};
    co_await updateAccessorsAsync(std::move(subjects));
    co_await commitAsync();
    co_return;
  }
  const Identity identity = account.identity();
  co_await SharedContainer::unlockAsync(identity);
  SecretBytes plaintext = co_await getDataAsync();
  // The closure owns the plaintext, and is mutable so that it can move the text into the parser
  // without another copy.
  auto work = [plaintext = std::move(plaintext)]() mutable { return parseItems(std::move(plaintext)); };
  VaultItemCollection collection = co_await offload(std::move(work));
  // Replaced only after parsing has succeeded; if decryption or parsing throws, the previous items
  // stay.
  items = std::move(collection);
}

void Vault::lock() noexcept {
  SharedContainer::lock();
  items.wipe();
}

void Vault::commit() {
  runInline(commitAsync());
}

Task<void> Vault::commitAsync() {
  if (locked()) fail(ErrorCode::ENCRYPTION_FAILED, "No encryption key provided!");
  co_await sealItems(items, *this);
}

Task<void> sealItems(const VaultItemCollection& items, BaseContainer& container, bool withChanges) {
  // The text is written in two parts at once, before anything is awaited, and encrypted straight from
  // the writers' buffers, which wipe themselves; they live in this frame until the encryption is done.
  JsonWriter first(items.partReserve(), true);
  JsonWriter second(items.partReserve(), true);
  items.writeJSONParts(first, second, withChanges);
  // Views are taken after writing ends, since a growing buffer may move and leave earlier views
  // dangling.
  std::vector<BytesView> parts{first.bytes(), second.bytes()};
  co_await container.setDataPartsAsync(std::move(parts));
}

// Returns the number of conflicts reported by the item merge. Afterwards encryptedData is still
// the other copy's, without the merged result, until the vault is committed.
std::size_t Vault::merge(const Vault& other) {
  // A locked copy has no items to merge and no key to adopt: merging it would drop every unchanged item.
  if (other.locked()) throw Failure("Vault needs to be unlocked first.");
  const std::size_t conflicts = items.merge(other.items);
  adoptFrom(other);
  return conflicts;
}

// Leaves items, id, owner and created alone. Key, accessors, parameters and encrypted data must
// come from the same copy, as they only work together.
void Vault::adoptFrom(const Vault& other) {
  if (other.locked()) throw Failure("Vault needs to be unlocked first.");
  name = other.name;
  revision = other.revision;
  org = other.org;
  accessors = other.accessors;
  setKey(other.key());
  // The adopted data only open with the parameters they were encrypted with.
  encryptionParams = other.encryptionParams;
  encryptedData = other.encryptedData;
  updated = other.updated;
}

// Carries over the items and error, which the field table does not list. A clone of another type
// gets only the container's part.
void Vault::copyTransientTo(Serializable& clone) const {
  SharedContainer::copyTransientTo(clone);
  if (auto* vault = dynamic_cast<Vault*>(&clone)) {
    vault->items = items;
    vault->error = error;
  }
}

// Writes encryptedData as base64 directly into the output. The callback claims that name even when
// there is no data, in which case no member is begun; other names are declined.
void Vault::writeJSON(JsonWriter& out) const {
  writeMembers(out, [this](std::string_view name, JsonWriter& w, bool& first) {
    if (name != "encryptedData") return false;
    if (encryptedData) {
      beginMember(w, name, first);
      writeBase64(w, *encryptedData);
    }
    return true;
  });
}

Vault clone(const Vault& vault) {
  return vault;
}

}  // namespace qv
