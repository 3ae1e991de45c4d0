/*
 * Checks the two records that together guard a master key. An entry holds a random key under a
 * fresh id, and a stored master key is a container encrypted with such a key that names the entry
 * by id. Reading the master key therefore takes both: the entry's data go into unlock, and getData
 * then decrypts. The tests also fix which raw forms may contain the secret and which must not.
 */
#include "quorvane/containers/key_store.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "quorvane/crypto/crypto.hpp"
#include "quorvane/encoding/encoding.hpp"
#include "quorvane/encoding/error.hpp"
#include "quorvane/encoding/json.hpp"
#include "test_support.hpp"

namespace qv {
namespace {

using qv::test::expectErr;
using qv::test::memberNames;


Bytes plain(const SecretBytes& s) { return Bytes(s.begin(), s.end()); }

TEST(KeyStoreEntry, InitGivesAFreshIdAndCreationTime) {
  KeyStoreEntry first;
  EXPECT_TRUE(first.id.empty());
  EXPECT_FALSE(first.created.has_value());
  const Timestamp before = Timestamp::now();
  first.init();
  KeyStoreEntry second;
  second.init();
  // This is the form of a random UUID in lower case: the third group starts with version 4 and the
  // fourth with one of 8, 9, a or b for the variant.
  EXPECT_TRUE(std::regex_match(first.id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << first.id;
  EXPECT_NE(first.id, second.id);
  ASSERT_TRUE(first.created.has_value());
  EXPECT_TRUE(first.created->valid());
  // The check is "not earlier" instead of "later" because both times can fall on the same clock
  // tick.
  EXPECT_FALSE(*first.created < before);
}

TEST(KeyStoreEntry, RawFormsAndInfo) {
  KeyStoreEntry entry;
  entry.init();
  entry.accountId = "account-1";
  entry.authenticatorId = "authenticator-1";
  entry.data = getCryptoProvider().generateKey(AESKeyParams());

  const Json raw = entry.toRaw();
  using Names = std::vector<std::string>;
  EXPECT_EQ(memberNames(raw), (Names{"id", "accountId", "authenticatorId", "created", "data", "kind", "version"}));
  EXPECT_EQ(*raw.find("kind"), Json("keystoreentry"));
  // Unlike a container, an entry writes its secret out in plain Base64, so its raw form is as
  // sensitive as the key. info() gives the form that can be listed without it.
  EXPECT_EQ(*raw.find("data"), Json(bytesToBase64(*entry.data)));
  const auto back = fromRaw<KeyStoreEntry>(raw);
  EXPECT_EQ(back.id, entry.id);
  EXPECT_EQ(back.created, entry.created);
  ASSERT_TRUE(back.data.has_value());
  EXPECT_EQ(plain(*back.data), plain(*entry.data));

  // The description carries everything but the data, also when read with a stray data member.
  const KeyStoreEntryInfo info = entry.info();
  EXPECT_EQ(info.id, entry.id);
  EXPECT_EQ(info.accountId, "account-1");
  EXPECT_EQ(info.authenticatorId, "authenticator-1");
  EXPECT_EQ(info.created, entry.created);
  const Json infoRaw = info.toRaw();
  EXPECT_EQ(memberNames(infoRaw), (Names{"id", "accountId", "authenticatorId", "created", "kind", "version"}));
  EXPECT_EQ(*infoRaw.find("kind"), Json("keystoreentryinfo"));
  EXPECT_EQ(fromRaw<KeyStoreEntryInfo>(raw).toRaw().find("data"), nullptr);

  // A new entry has neither creation time nor data in its raw form.
  EXPECT_EQ(memberNames(KeyStoreEntry().toRaw()), (Names{"id", "accountId", "authenticatorId", "kind", "version"}));
}

TEST(StoredMasterKey, HoldsOnlyCiphertextAndTheTwoIds) {
  CryptoProvider& crypto = getCryptoProvider();
  const SecretBytes storeKey = crypto.generateKey(AESKeyParams());
  const SecretBytes masterKey = crypto.generateKey(AESKeyParams());

  StoredMasterKey stored;
  // The store key encrypts the master key, so the unlock must come before setData, which refuses
  // to work without a key.
  stored.unlock(storeKey);
  stored.setData(masterKey);
  stored.authenticatorId = "authenticator-1";
  stored.keyStoreId = "entry-1";
  const std::string json = stored.toJSON();

  const Json raw = stored.toRaw();
  using Names = std::vector<std::string>;
  EXPECT_EQ(memberNames(raw),
            (Names{"encryptionParams", "authenticatorId", "keyStoreId", "encryptedData", "kind", "version"}));
  EXPECT_EQ(*raw.find("kind"), Json("storedmasterkey"));
  // Neither key may appear: the master key is there only as ciphertext, and the store key belongs
  // in the entry, not beside the data it opens.
  for (const SecretBytes* secret : {&storeKey, &masterKey}) {
    EXPECT_EQ(json.find(bytesToBase64(*secret)), std::string::npos);
    EXPECT_EQ(json.find(bytesToHex(*secret)), std::string::npos);
  }

  // The device's copy opens only with the key that the server's entry hands out.
  auto onDevice = fromJSON<StoredMasterKey>(json);
  EXPECT_TRUE(onDevice.locked());
  EXPECT_EQ(onDevice.authenticatorId, "authenticator-1");
  EXPECT_EQ(onDevice.keyStoreId, "entry-1");
  StoredMasterKey tampered = clone(onDevice);
  // Unlocking with a raw key checks nothing against the data, so a wrong key is accepted here and
  // found out only by the tag check in getData.
  tampered.unlock(crypto.generateKey(AESKeyParams()));
  try {
    (void)tampered.getData();
    ADD_FAILURE() << "a replaced key store entry must not open the container";
  } catch (const Err& e) {
    EXPECT_TRUE(e.is(ErrorCode::DECRYPTION_FAILED));
  }
  // Working on a clone left onDevice locked and unchanged, so the right key can now be tried on
  // it.
  onDevice.unlock(storeKey);
  EXPECT_EQ(plain(onDevice.getData()), plain(masterKey));
}

}  // namespace
}  // namespace qv
