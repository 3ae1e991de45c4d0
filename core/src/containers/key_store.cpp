/*
 * Lists the serialised fields of key store entries and of the stored master key, and gives a new
 * entry its id and creation time.
 */
#include "quorvane/containers/key_store.hpp"

#include <utility>

#include "quorvane/crypto/util.hpp"

namespace qv {

FieldTable KeyStoreEntryInfo::makeFields() {
  return Fields<KeyStoreEntryInfo>()
      .add("id", &KeyStoreEntryInfo::id)
      .add("accountId", &KeyStoreEntryInfo::accountId)
      .add("authenticatorId", &KeyStoreEntryInfo::authenticatorId)
      .add("created", &KeyStoreEntryInfo::created)
      .build();
}

FieldTable KeyStoreEntry::makeFields() {
  return Fields<KeyStoreEntry>()
      .add("id", &KeyStoreEntry::id)
      .add("accountId", &KeyStoreEntry::accountId)
      .add("authenticatorId", &KeyStoreEntry::authenticatorId)
      .add("created", &KeyStoreEntry::created)
      .add("data", &KeyStoreEntry::data)
      .build();
}

// Each call assigns a new id and time, so calling it on an entry already in use changes its
// identity.
void KeyStoreEntry::init() {
  id = uuid();
  created = Timestamp::now();
}

// Copies all listed fields except data, so an entry can be described without handing that out.
KeyStoreEntryInfo KeyStoreEntry::info() const {
  KeyStoreEntryInfo out;
  out.id = id;
  out.accountId = accountId;
  out.authenticatorId = authenticatorId;
  out.created = created;
  return out;
}

FieldTable StoredMasterKey::makeFields() {
  Fields<StoredMasterKey> fields;
  headFields(fields);
  // The type's own fields go between the shared head and tail fields.
  fields.add("authenticatorId", &StoredMasterKey::authenticatorId)
      .add("keyStoreId", &StoredMasterKey::keyStoreId);
  tailFields(fields);
  return std::move(fields).build();
}

}  // namespace qv
