/*
 * Runs the container kinds through their whole cycle: one opened directly with an AES key, one
 * with a password, one with an RSA identity. A container first gets a key from unlock or
 * updateAccessors, setData then encrypts under it, and getData, toJSON or clone show the result.
 * Many failing calls are checked twice, for their error and for leaving the container as it was,
 * often by comparing its JSON before and after. The RSA parties are built once and shared between
 * tests. The last group repeats the cycle through the coroutine forms, driven by runSync.
 */
#include "quorvane/containers/container.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "quorvane/async/async.hpp"
#include "quorvane/crypto/crypto.hpp"
#include "quorvane/encoding/encoding.hpp"
#include "quorvane/encoding/error.hpp"
#include "quorvane/encoding/json.hpp"
#include "encoding/wipe_watch.hpp"
#include "test_support.hpp"

namespace qv {
namespace {

using qv::test::expectErr;
using qv::test::expectFailure;
using qv::test::memberNames;

// Low iteration count so that password-based tests stay fast.
constexpr std::int64_t kFastIterations = 1000;

// Gives an ordinary copy that gtest can compare and that keeps its value after a container
// replaces its key, which the rotation tests rely on.
Bytes plain(const SecretBytes& s) { return Bytes(s.begin(), s.end()); }
Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Exposes the held key, to check where it goes.
template <class C>
struct KeyProbe : C {
  using BaseContainer::key;
};

// One id with both key halves. subject() carries the public half, which updateAccessors wraps the
// container key for, and identity() carries the private half, which unlock needs to unwrap it.
// Both use the same id because an accessor is looked up by id before its key is tried.
struct Party {
  std::string id;
  RSAKeyPair keys;
  [[nodiscard]] AccessorSubject subject() const { return {id, keys.publicKey}; }
  [[nodiscard]] Identity identity() const { return {id, keys.privateKey}; }
};

// RSA key generation is slow; every test shares three parties.
const std::vector<Party>& parties() {
  // The lambda runs once, on the first call, so the keys exist only if a test asks for them. The
  // order of the ids matters: alice(), bob() and carol() pick their party by index.
  static const std::vector<Party> all = [] {
    std::vector<Party> out;
    for (const char* id : {"alice", "bob", "carol"}) out.push_back({id, getCryptoProvider().generateKey(RSAKeyParams())});
    return out;
  }();
  return all;
}
const Party& alice() { return parties()[0]; }
const Party& bob() { return parties()[1]; }
const Party& carol() { return parties()[2]; }

// The random key is handed to the container and kept nowhere else, so a test that locks the result
// cannot open it again.
SimpleContainer simpleWithKey() {
  SimpleContainer c;
  c.unlock(getCryptoProvider().generateKey(AESKeyParams()));
  return c;
}

// ---- data in and out ----

TEST(Container, SetDataDrawsFreshParametersAndAddsTheTag) {
  SimpleContainer c = simpleWithKey();
  // The sizes cover empty data, less than one AES block, exactly one block, and a length that is
  // no multiple of 16 (1000 = 62 * 16 + 8).
  for (std::size_t size : {0u, 1u, 16u, 1000u}) {
    const Bytes data(size, 0x5a);
    c.setData(data);
    const AESEncryptionParams first = c.encryptionParams;
    const Bytes firstCiphertext = *c.encryptedData;
    // GCM does not pad, so the stored bytes are the plaintext length plus the 128-bit tag: 0 gives
    // 16 and 1000 gives 1016.
    EXPECT_EQ(firstCiphertext.size(), size + 16) << size;
    EXPECT_EQ(first.iv.size(), 16u);
    EXPECT_EQ(first.additionalData.size(), 16u);
    EXPECT_EQ(plain(c.getData()), data);

    // Same data under the same key must still get a new iv, since repeating one breaks GCM's
    // secrecy and its tag. For size 0 the stored bytes are the tag alone, so the ciphertext
    // comparison then shows that the tag depends on the fresh parameters.
    c.setData(data);
    EXPECT_NE(c.encryptionParams.iv, first.iv) << size;
    EXPECT_NE(c.encryptionParams.additionalData, first.additionalData) << size;
    EXPECT_NE(*c.encryptedData, firstCiphertext) << size;
    EXPECT_EQ(plain(c.getData()), data);
    EXPECT_EQ(c.encryptionParams.algorithm, "AES-GCM");
    EXPECT_EQ(c.encryptionParams.tagSize, 128);
  }
}

TEST(Container, LockedOrEmptyContainersRefuse) {
  SimpleContainer empty;
  expectErr(ErrorCode::ENCRYPTION_FAILED, [&] { empty.setData(text("x")); }, "No encryption key provided!");
  EXPECT_FALSE(empty.hasData());
  // The missing key has to be noticed before new parameters are stored; otherwise a refused
  // setData on a filled container would leave its old ciphertext with an iv that does not fit.
  EXPECT_TRUE(empty.encryptionParams.iv.empty());
  expectErr(ErrorCode::DECRYPTION_FAILED, [&] { (void)empty.getData(); }, "");

  // Holding a key is not enough to read: absent data give the same error code as an absent key.
  SimpleContainer unlockedEmpty = simpleWithKey();
  expectErr(ErrorCode::DECRYPTION_FAILED, [&] { (void)unlockedEmpty.getData(); }, "");

  SimpleContainer filled = simpleWithKey();
  filled.setData(text("secret"));
  const Bytes ciphertext = *filled.encryptedData;
  filled.lock();
  EXPECT_TRUE(filled.locked());
  expectErr(ErrorCode::DECRYPTION_FAILED, [&] { (void)filled.getData(); }, "");
  expectErr(ErrorCode::ENCRYPTION_FAILED, [&] { filled.setData(text("other")); }, "No encryption key provided!");
  EXPECT_EQ(*filled.encryptedData, ciphertext);  // the data stay
}

TEST(Container, LockForgetsTheKey) {
  KeyProbe<SimpleContainer> c;
  c.unlock(getCryptoProvider().generateKey(AESKeyParams()));
  // Checking for the 32 bytes of a 256-bit key first shows that the empty key further down is the
  // work of lock() and not a key that was never there.
  EXPECT_EQ(c.key().size(), 32u);
  c.lock();
  EXPECT_TRUE(c.key().empty());
  EXPECT_TRUE(c.locked());
}

TEST(Container, AlteredStoredFieldsFailToDecrypt) {
  SimpleContainer c = simpleWithKey();
  c.setData(text("attack at dawn"));
  struct Case {
    const char* name;
    std::function<void(SimpleContainer&)> alter;
  };
  // Each entry changes one input of the authenticated decryption. The text has 14 bytes, so 30 are
  // stored: cutting them to 10 leaves less than one tag, and a tag size of 96 bits would move the
  // split from 14 + 16 to 18 + 12 bytes.
  const std::vector<Case> cases = {
      {"ciphertext", [](SimpleContainer& x) { (*x.encryptedData)[0] ^= 1; }},
      {"tag", [](SimpleContainer& x) { x.encryptedData->back() ^= 1; }},
      {"truncated", [](SimpleContainer& x) { x.encryptedData->resize(10); }},
      {"iv", [](SimpleContainer& x) { x.encryptionParams.iv[5] ^= 1; }},
      {"additional data", [](SimpleContainer& x) { x.encryptionParams.additionalData[15] ^= 1; }},
      {"tag size", [](SimpleContainer& x) { x.encryptionParams.tagSize = 96; }},
  };
  for (const auto& kase : cases) {
    // The clone brings the key along, so the failure comes from the altered field and not from a
    // locked container, and c stays intact for the next case.
    SimpleContainer copy = clone(c);
    kase.alter(copy);
    expectErr(ErrorCode::DECRYPTION_FAILED, [&] { (void)copy.getData(); }, "");
  }
  // The unaltered container still decrypts, which rules out that the cases failed for a reason
  // they all share.
  EXPECT_EQ(plain(clone(c).getData()), text("attack at dawn"));
}

// ---- raw form ----

TEST(Container, RawFormOrderAndKinds) {
  SimpleContainer simple = simpleWithKey();
  PBES2Container pbes2 = PBES2Container::withIterations(kFastIterations);
  pbes2.unlock("pw");
  SharedContainer shared;
  shared.updateAccessors(std::vector{alice().subject()});

  using Names = std::vector<std::string>;
  // The comparison is sensitive to order, so it fixes the sequence of members as well as their
  // names. Without data, encryptedData is left out entirely; once set, it stands just before kind
  // and version.
  EXPECT_EQ(memberNames(simple.toRaw()), (Names{"encryptionParams", "kind", "version"}));
  EXPECT_EQ(memberNames(pbes2.toRaw()), (Names{"encryptionParams", "keyParams", "kind", "version"}));
  EXPECT_EQ(memberNames(shared.toRaw()), (Names{"encryptionParams", "keyParams", "accessors", "kind", "version"}));

  simple.setData(text("a"));
  pbes2.setData(text("b"));
  shared.setData(text("c"));
  const Json simpleRaw = simple.toRaw();
  const Json pbes2Raw = pbes2.toRaw();
  const Json sharedRaw = shared.toRaw();
  EXPECT_EQ(memberNames(simpleRaw), (Names{"encryptionParams", "encryptedData", "kind", "version"}));
  EXPECT_EQ(memberNames(pbes2Raw), (Names{"encryptionParams", "keyParams", "encryptedData", "kind", "version"}));
  EXPECT_EQ(memberNames(sharedRaw),
            (Names{"encryptionParams", "keyParams", "accessors", "encryptedData", "kind", "version"}));
  EXPECT_EQ(*simpleRaw.find("kind"), Json("simplecontainer"));
  EXPECT_EQ(*pbes2Raw.find("kind"), Json("pbes2container"));
  EXPECT_EQ(*sharedRaw.find("kind"), Json("sharedcontainer"));
  EXPECT_EQ(*pbes2Raw.find("keyParams")->find("kind"), Json("pbkdf2params"));
  EXPECT_EQ(*sharedRaw.find("keyParams")->find("kind"), Json("rsaencryptionparams"));
  const Json& accessor = sharedRaw.find("accessors")->asArray().at(0);
  EXPECT_EQ(memberNames(accessor), (Names{"id", "encryptedKey", "publicKey", "kind", "version"}));
  EXPECT_EQ(*accessor.find("kind"), Json("accessor"));
  EXPECT_EQ(*pbes2Raw.find("encryptedData"), Json(bytesToBase64(*pbes2.encryptedData)));
}

TEST(Container, RawFormNeverContainsTheKey) {
  KeyProbe<SimpleContainer> simple;
  simple.unlock(getCryptoProvider().generateKey(AESKeyParams()));
  simple.setData(text("one"));
  KeyProbe<PBES2Container> pbes2;
  // The count is set on the field because withIterations returns a plain PBES2Container and not
  // the probe. It has to come before unlock, which derives the key with it.
  pbes2.keyParams.iterations = kFastIterations;
  pbes2.unlock("pw");
  pbes2.setData(text("two"));
  KeyProbe<SharedContainer> shared;
  shared.updateAccessors(std::vector{alice().subject(), bob().subject()});
  shared.setData(text("three"));

  // The pairs point into the live containers and their held keys, so the containers must stay
  // unlocked and in place while the loop runs.
  const std::vector<std::pair<const BaseContainer*, const SecretBytes*>> cases = {
      {&simple, &simple.key()}, {&pbes2, &pbes2.key()}, {&shared, &shared.key()}};
  for (const auto& [container, key] : cases) {
    // An empty key would turn the search below into a search for empty text, so the length is
    // asserted first.
    ASSERT_EQ(key->size(), 32u) << container->kind();
    const std::string json = container->toJSON();
    // A 32-byte key takes 43 Base64 characters before padding and 64 in hex. The first 40 Base64
    // characters cover 30 whole bytes, so the search does not depend on how the end of the key is
    // encoded or padded.
    for (const std::string& form : {bytesToBase64(*key), bytesToBase64(*key, false), bytesToHex(*key)})
      EXPECT_EQ(json.find(form.substr(0, 40)), std::string::npos) << container->kind();
  }
}

TEST(Container, ReadingRefusesInvalidParameters) {
  PBES2Container c = PBES2Container::withIterations(kFastIterations);
  c.unlock("pw");
  c.setData(text("data"));
  const Json raw = c.toRaw();
  struct Case {
    const char* name;
    std::function<void(Json&)> alter;
  };
  // Every alteration has to be refused while reading, before a container exists that could be
  // unlocked with such settings. The iteration limit is exclusive: 10000000 is refused here and
  // 9999999 is accepted below.
  const std::vector<Case> cases = {
      {"tag size 32", [](Json& r) { (*r.find("encryptionParams"))["tagSize"] = 32; }},
      {"key size 128", [](Json& r) { (*r.find("encryptionParams"))["keySize"] = 128; }},
      {"unknown algorithm", [](Json& r) { (*r.find("encryptionParams"))["algorithm"] = "AES-CBC"; }},
      {"iterations at the maximum", [](Json& r) { (*r.find("keyParams"))["iterations"] = 10000000; }},
      {"encrypted data not text", [](Json& r) { r["encryptedData"] = 5; }},
      {"key params not an object", [](Json& r) { r["keyParams"] = "PBKDF2"; }},
  };
  for (const auto& kase : cases) {
    Json r = raw;
    kase.alter(r);
    SCOPED_TRACE(kase.name);
    expectErr(ErrorCode::ENCODING_ERROR, [&] { (void)fromRaw<PBES2Container>(r); });
  }
  Json highest = raw;
  (*highest.find("keyParams"))["iterations"] = 9999999;
  // The container is only read and not unlocked, so these almost ten million rounds are never run.
  EXPECT_EQ(fromRaw<PBES2Container>(highest).keyParams.iterations, 9999999);
}

// Unlike a trip through toJSON and fromJSON, which yields a locked container, clone takes the held
// key along. The copies can therefore be read without a further password or identity.
TEST(Container, CloneCarriesTheKey) {
  SimpleContainer simple = simpleWithKey();
  simple.setData(text("simple"));
  PBES2Container pbes2 = PBES2Container::withIterations(kFastIterations);
  pbes2.unlock("pw");
  pbes2.setData(text("pbes2"));
  SharedContainer shared;
  shared.updateAccessors(std::vector{alice().subject()});
  shared.setData(text("shared"));

  SimpleContainer simpleCopy = clone(simple);
  PBES2Container pbes2Copy = clone(pbes2);
  SharedContainer sharedCopy = clone(shared);
  EXPECT_EQ(plain(simpleCopy.getData()), text("simple"));
  EXPECT_EQ(plain(pbes2Copy.getData()), text("pbes2"));
  EXPECT_EQ(plain(sharedCopy.getData()), text("shared"));
  EXPECT_EQ(sharedCopy.accessors.size(), 1u);

  // The copies are independent of the originals, and a locked original clones locked.
  simple.lock();
  EXPECT_EQ(plain(simpleCopy.getData()), text("simple"));
  SimpleContainer lockedCopy = clone(simple);
  EXPECT_TRUE(lockedCopy.locked());
  expectErr(ErrorCode::DECRYPTION_FAILED, [&] { (void)lockedCopy.getData(); }, "");
}

class ContainerWipeWatch : public test::WipeWatch {};

// A container that lets the test see where its key lives.
class PeekContainer : public SimpleContainer {
 public:
  // The address serves to identify the buffer. It must be taken while the container is unlocked
  // and not be read through after lock().
  const std::uint8_t* keyBuffer() const { return key().data(); }
};

TEST_F(ContainerWipeWatch, KeyIsWipedOnLock) {
  PeekContainer c;
  SecretBytes key = getCryptoProvider().generateKey(AESKeyParams());
  c.unlock(key);
  c.setData(Bytes{1, 2, 3});
  // The address comes from the container and not from the local key, because the container's own
  // buffer is the one that lock() has to wipe.
  const std::uint8_t* buffer = c.keyBuffer();
  ASSERT_NE(buffer, nullptr);
  c.lock();
  EXPECT_TRUE(c.locked());
  EXPECT_TRUE(wasWiped(buffer));
  EXPECT_THROW((void)c.getData(), Err);
}

// ---- password-based containers ----

TEST(PBES2Container, OpensWithTheRightPasswordOnly) {
  PBES2Container original = PBES2Container::withIterations(kFastIterations);
  original.unlock("correct horse");
  original.setData(text("account secrets"));
  // The JSON carries the salt and the iteration count next to the ciphertext, so a fresh container
  // can derive the same key from the password alone.
  const std::string stored = original.toJSON();

  auto read = fromJSON<PBES2Container>(stored);
  EXPECT_TRUE(read.locked());
  read.unlock("correct horse");
  EXPECT_EQ(plain(read.getData()), text("account secrets"));

  // A changed capital, an empty password and a trailing space must each fail: the password counts
  // exactly as given, without trimming or folding of case.
  for (const std::string wrong : {"Correct horse", "", "correct horse "}) {
    auto attempt = fromJSON<PBES2Container>(stored);
    // With data present, unlock itself rejects a wrong password instead of leaving that to
    // getData. A shared container differs here, as its unlock can succeed with a key that does not
    // fit the data.
    expectErr(ErrorCode::DECRYPTION_FAILED, [&] { attempt.unlock(wrong); }, "");
    EXPECT_TRUE(attempt.locked());
    expectErr(ErrorCode::DECRYPTION_FAILED, [&] { (void)attempt.getData(); }, "");
    EXPECT_EQ(attempt.toJSON(), stored);  // nothing changed
  }

  // A wrong password on an unlocked container leaves it open with the right key.
  expectErr(ErrorCode::DECRYPTION_FAILED, [&] { read.unlock("nope"); }, "");
  EXPECT_EQ(plain(read.getData()), text("account secrets"));
}

TEST(PBES2Container, SaltIsDrawnOnceAtTheFirstUnlock) {
  PBES2Container c = PBES2Container::withIterations(kFastIterations);
  EXPECT_TRUE(c.keyParams.salt.empty());
  c.unlock("first");
  const Bytes salt = c.keyParams.salt;
  EXPECT_EQ(salt.size(), 16u);
  // An empty container has nothing to test a password against, so this call succeeds and replaces
  // the key derived from "first". The data set next are encrypted under the new key, which is why
  // the unlock after lock() needs this second password.
  c.unlock("any password opens an empty container");
  // The salt must outlive further unlocks: the key comes from password and salt together, so a new
  // salt would make the right password yield a wrong key.
  EXPECT_EQ(c.keyParams.salt, salt);
  c.setData(text("x"));
  c.lock();
  c.unlock("any password opens an empty container");
  EXPECT_EQ(c.keyParams.salt, salt);
  EXPECT_EQ(PBES2Container::withIterations(kFastIterations).keyParams.iterations, kFastIterations);

  // Two new containers draw different salts, so one password gives different keys.
  PBES2Container other = PBES2Container::withIterations(kFastIterations);
  other.unlock("first");
  EXPECT_NE(other.keyParams.salt, salt);
}

TEST(PBES2Container, FailedUnlockKeepsAMissingSaltMissing) {
  // Data whose salt went missing must not get a new salt from a failed unlock: that would make a saved
  // copy impossible to open even if the salt were restored.
  PBES2Container c = PBES2Container::withIterations(kFastIterations);
  c.unlock("pw");
  c.setData(text("data"));
  Json raw = c.toRaw();
  (*raw.find("keyParams"))["salt"] = "";
  auto broken = fromRaw<PBES2Container>(raw);
  expectErr(ErrorCode::DECRYPTION_FAILED, [&] { broken.unlock("pw"); }, "");
  EXPECT_TRUE(broken.keyParams.salt.empty());
  EXPECT_TRUE(broken.locked());
}

TEST(PBES2Container, DefaultParametersRoundTrip) {
  // No reduced count here, so both unlocks run the full derivation and this test is slower than
  // its neighbours.
  PBES2Container c;
  EXPECT_EQ(c.keyParams.iterations, PBKDF2_ITER_DEFAULT);
  c.unlock("default iterations");
  c.setData(text("export"));
  auto read = fromJSON<PBES2Container>(c.toJSON());
  // The number is written out on purpose next to the constant checked above: changing
  // PBKDF2_ITER_DEFAULT alone makes this line fail.
  EXPECT_EQ(read.keyParams.iterations, 1000000);
  read.unlock("default iterations");
  EXPECT_EQ(plain(read.getData()), text("export"));
}

// ---- shared containers ----

TEST(SharedContainer, AccessorsOpenInOrderAndRotationLocksOut) {
  SharedContainer c;
  // On an empty container this call needs no earlier unlock: it creates the container key, wraps
  // it for each subject and leaves the container unlocked.
  c.updateAccessors(std::vector{alice().subject(), bob().subject()});
  EXPECT_FALSE(c.locked());
  c.setData(text("vault items"));
  ASSERT_EQ(c.accessors.size(), 2u);
  EXPECT_EQ(c.accessors[0].id, "alice");
  EXPECT_EQ(c.accessors[1].id, "bob");
  EXPECT_EQ(c.accessors[0].publicKey, alice().keys.publicKey);
  EXPECT_EQ(c.accessors[1].publicKey, bob().keys.publicKey);
  const std::string stored = c.toJSON();

  // Every accessor wraps the same container key, each for its own public key, so either party
  // alone opens the same data.
  for (const Party* p : {&alice(), &bob()}) {
    auto copy = fromJSON<SharedContainer>(stored);
    copy.unlock(p->identity());
    EXPECT_EQ(plain(copy.getData()), text("vault items")) << p->id;
  }

  // Rotate to alice alone: bob has no accessor, and his old wrapped key opens nothing new.
  const Accessor bobsOld = c.accessors[1];
  // This replaces the accessor list, so bob's accessor had to be copied beforehand. The container
  // is unlocked and can therefore decrypt its data and encrypt them again under a new key.
  c.updateAccessors(std::vector{alice().subject()});
  ASSERT_EQ(c.accessors.size(), 1u);
  EXPECT_EQ(plain(c.getData()), text("vault items"));
  const std::string rotated = c.toJSON();

  auto asBob = fromJSON<SharedContainer>(rotated);
  expectErr(ErrorCode::MISSING_ACCESS, [&] { asBob.unlock(bob().identity()); }, "No appropriate accessor found.");
  auto withStaleAccessor = fromJSON<SharedContainer>(rotated);
  // Putting the old accessor back shows what unlock proves for a shared container: that the
  // identity can unwrap a key, not that this key belongs to the data.
  withStaleAccessor.accessors = {bobsOld};
  withStaleAccessor.unlock(bob().identity());  // unwraps the old key...
  expectErr(ErrorCode::DECRYPTION_FAILED, [&] { (void)withStaleAccessor.getData(); }, "");  // ...which no longer fits

  auto asAlice = fromJSON<SharedContainer>(rotated);
  asAlice.unlock(alice().identity());
  EXPECT_EQ(plain(asAlice.getData()), text("vault items"));
}

TEST(SharedContainer, UnlockFailures) {
  SharedContainer c;
  c.updateAccessors(std::vector{alice().subject()});
  c.setData(text("x"));
  const std::string stored = c.toJSON();

  auto stranger = fromJSON<SharedContainer>(stored);
  // No accessor bears carol's id, so the call fails at the lookup. In the next case the id matches
  // and the failure comes from unwrapping with the wrong private key, hence the other error code.
  expectErr(ErrorCode::MISSING_ACCESS, [&] { stranger.unlock(carol().identity()); }, "No appropriate accessor found.");
  auto wrongKey = fromJSON<SharedContainer>(stored);
  expectErr(ErrorCode::DECRYPTION_FAILED, [&] { wrongKey.unlock(Identity{"alice", carol().keys.privateKey}); }, "");
  EXPECT_TRUE(wrongKey.locked());
  auto garbageKey = fromJSON<SharedContainer>(stored);
  const Bytes garbage(100, 0x42);
  // These bytes are no private key at all. The test accepts any Err here and asks only that the
  // container stays locked.
  EXPECT_THROW(garbageKey.unlock(Identity{"alice", garbage}), Err);
  EXPECT_TRUE(garbageKey.locked());

  // An unlocked container ignores the identity altogether.
  c.unlock(Identity{"nobody", garbage});
  EXPECT_EQ(plain(c.getData()), text("x"));
}

TEST(SharedContainer, UpdateNeedsTheKeyOfAFilledContainer) {
  SharedContainer c;
  c.updateAccessors(std::vector{alice().subject()});
  c.setData(text("x"));
  // Reading back from JSON gives a container that has data but no key, the one state in which an
  // update must be refused: re-encrypting needs the old plaintext. The empty container above took
  // its first update while locked.
  auto locked = fromJSON<SharedContainer>(c.toJSON());
  const std::string before = locked.toJSON();
  expectFailure([&] { locked.updateAccessors(std::vector{bob().subject()}); },
                "Non-empty containers need to be unlocked before accessors can be updated!");
  EXPECT_EQ(locked.toJSON(), before);
  EXPECT_TRUE(locked.locked());
}

TEST(SharedContainer, FailedUpdateChangesNothing) {
  KeyProbe<SharedContainer> c;
  c.updateAccessors(std::vector{alice().subject()});
  c.setData(text("kept"));
  const std::string before = c.toJSON();
  const Bytes keyBefore = plain(c.key());

  // In the first list bob's key is good and the next one is not, so the failure can come after one
  // accessor has already been made; a half-built list must not reach the container. The second
  // list fails on an empty key.
  const std::vector<std::vector<AccessorSubject>> failing = {
      {bob().subject(), AccessorSubject{"mallory", Bytes(294, 0x30)}},
      {AccessorSubject{"nokey", {}}},
  };
  for (const auto& subjects : failing) {
    EXPECT_THROW(c.updateAccessors(subjects), Err);
    EXPECT_EQ(c.toJSON(), before);
    // The JSON comparison covers accessors, parameters and ciphertext, but the key is never part
    // of the JSON and needs its own check.
    EXPECT_EQ(plain(c.key()), keyBefore);
  }

  // A key that does not open the data also stops the update before anything changes.
  KeyProbe<SharedContainer> wrong = clone(c);
  // Without this lock the unlock below would do nothing, since an unlocked container ignores the
  // identity, and the right key would stay in place.
  wrong.lock();
  SharedContainer other;
  other.updateAccessors(std::vector{alice().subject()});
  // The accessor from other wraps an unrelated key for alice. Her identity unwraps it without
  // error, so wrong ends up unlocked with a key that does not fit its data.
  wrong.accessors = other.accessors;
  wrong.unlock(alice().identity());
  const std::string wrongBefore = wrong.toJSON();
  // The old data must be decrypted before anything is replaced. Wrapping the new key first would
  // destroy the only accessors and leave ciphertext that no key opens.
  expectErr(ErrorCode::DECRYPTION_FAILED, [&] { wrong.updateAccessors(std::vector{alice().subject()}); }, "");
  EXPECT_EQ(wrong.toJSON(), wrongBefore);

  EXPECT_EQ(plain(c.getData()), text("kept"));
  auto reread = fromJSON<SharedContainer>(before);
  reread.unlock(alice().identity());
  EXPECT_EQ(plain(reread.getData()), text("kept"));
}

TEST(SharedContainer, UpdateRotatesTheKeyAndReencrypts) {
  KeyProbe<SharedContainer> c;
  c.updateAccessors(std::vector{alice().subject()});
  // A copy is needed because the update below replaces the key inside the container.
  const Bytes firstKey = plain(c.key());
  c.setData(text("data"));
  const Bytes firstIv = c.encryptionParams.iv;
  const Bytes firstCiphertext = *c.encryptedData;

  // The subjects are the same as before, yet key, iv and ciphertext all change: an update always
  // rotates and does not compare the lists.
  c.updateAccessors(std::vector{alice().subject()});
  EXPECT_NE(plain(c.key()), firstKey);
  EXPECT_NE(c.encryptionParams.iv, firstIv);
  EXPECT_NE(*c.encryptedData, firstCiphertext);
  EXPECT_EQ(plain(c.getData()), text("data"));

  // An empty subject list leaves data that nobody can open, while the container stays unlocked.
  c.updateAccessors(std::vector<AccessorSubject>{});
  // From here on the key exists only inside c. With no accessor to unwrap it again, calling lock()
  // would close the data for good.
  EXPECT_TRUE(c.accessors.empty());
  EXPECT_EQ(plain(c.getData()), text("data"));
  auto reread = fromJSON<SharedContainer>(c.toJSON());
  expectErr(ErrorCode::MISSING_ACCESS, [&] { reread.unlock(alice().identity()); }, "No appropriate accessor found.");
}

// ---- awaitable forms ----

// Texts used inside coroutines (GCC 12 cannot lower string literals in a coroutine body).
const std::string kAsyncPassword = "async password";
const std::string kWrongPassword = "wrong";
// The constants live at namespace scope and so outlast every suspension of the coroutine that uses
// them.
const Bytes kAsyncData = text("async data");
const Bytes kSharedData = text("shared async");

// Only EXPECT checks can stand in this body: the ASSERT macros contain a plain return, which a
// coroutine does not allow.
Task<void> awaitableRoundTrips() {
  const auto loop = std::this_thread::get_id();

  PBES2Container pbes2 = PBES2Container::withIterations(kFastIterations);
  {
    std::string password = kAsyncPassword;
    // Creating the task and awaiting it are kept apart so that the password can be overwritten in
    // between. Had the task kept a reference, the empty container would still accept the
    // asterisks, and the mistake would surface further down, when the stored copy is unlocked with
    // kAsyncPassword.
    Task<void> pending = pbes2.unlockAsync(password);
    password.assign(password.size(), '*');  // the task took its own copy
    co_await std::move(pending);
  }
  // Wherever the derivation itself runs, the coroutine must resume on the thread that started it,
  // so callers can touch the container after co_await without locking.
  EXPECT_EQ(std::this_thread::get_id(), loop);
  co_await pbes2.setDataAsync(kAsyncData);
  SecretBytes data = co_await pbes2.getDataAsync();
  EXPECT_EQ(plain(data), kAsyncData);

  auto read = fromJSON<PBES2Container>(pbes2.toJSON());
  // The outcome goes into a flag because co_await cannot be used inside the plain lambda that
  // expectErr takes.
  bool failed = false;
  try {
    co_await read.unlockAsync(kWrongPassword);
  } catch (const Err& e) {
    failed = e.is(ErrorCode::DECRYPTION_FAILED);
  }
  EXPECT_TRUE(failed);
  EXPECT_TRUE(read.locked());
  // The same object is tried again, which shows that a failed attempt does not spoil the container
  // for a later one.
  co_await read.unlockAsync(kAsyncPassword);
  data = co_await read.getDataAsync();
  EXPECT_EQ(plain(data), kAsyncData);

  SharedContainer shared;
  std::vector<AccessorSubject> subjects = {alice().subject(), bob().subject()};
  co_await shared.updateAccessorsAsync(std::move(subjects));
  co_await shared.setDataAsync(kSharedData);
  EXPECT_EQ(shared.accessors.size(), 2u);
  auto asBob = fromJSON<SharedContainer>(shared.toJSON());
  co_await asBob.unlockAsync(bob().identity());
  data = co_await asBob.getDataAsync();
  EXPECT_EQ(plain(data), kSharedData);
  EXPECT_EQ(std::this_thread::get_id(), loop);
}

TEST(ContainerAsync, AwaitableFormsMatchTheDirectOnes) { runSync(awaitableRoundTrips()); }

TEST(ContainerAsync, AwaitableFormsFailLikeTheDirectOnes) {
  SimpleContainer locked;
  // An exception thrown in the task comes out of runSync with its code and message unchanged, so
  // the expectations are those of the direct calls.
  expectErr(ErrorCode::ENCRYPTION_FAILED, [&] { runSync(locked.setDataAsync(text("x"))); }, "No encryption key provided!");
  expectErr(ErrorCode::DECRYPTION_FAILED, [&] { (void)runSync(locked.getDataAsync()); }, "");

  SharedContainer shared;
  shared.updateAccessors(std::vector{alice().subject()});
  shared.setData(text("x"));
  auto lockedShared = fromJSON<SharedContainer>(shared.toJSON());
  expectErr(ErrorCode::MISSING_ACCESS, [&] { runSync(lockedShared.unlockAsync(carol().identity())); }, "No appropriate accessor found.");
  expectFailure([&] { runSync(lockedShared.updateAccessorsAsync({bob().subject()})); },
                "Non-empty containers need to be unlocked before accessors can be updated!");

  const std::string before = shared.toJSON();
  // Bob's key is good and the ten-byte one is not, so the update fails partway through the list.
  // The container must keep its old accessors and stay unlocked, as the checks below show.
  EXPECT_THROW(runSync(shared.updateAccessorsAsync({bob().subject(), AccessorSubject{"m", Bytes(10, 1)}})), Err);
  EXPECT_EQ(shared.toJSON(), before);
  EXPECT_EQ(plain(shared.getData()), text("x"));
}

}  // namespace
}  // namespace qv
