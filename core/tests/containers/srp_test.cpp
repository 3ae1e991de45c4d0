/*
 * Plays both sides of SRP logins in one process and checks that client and server reach the same
 * session key and proofs. The client's initialize turns x into the verifier v and the public value
 * A, the server's initialize turns v into B, and then setB and setA let each side derive K, M1 and
 * M2. Around this path the tests pin the group constants, the unpadded hashing, the refusal of bad
 * input, and the decimal storage form from which a server can resume halfway through a login.
 */
#include "quorvane/containers/srp.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorvane/crypto/crypto.hpp"
#include "quorvane/encoding/encoding.hpp"
#include "quorvane/encoding/error.hpp"
#include "quorvane/encoding/json.hpp"
#include "test_support.hpp"

namespace qv {
namespace {

using test::expectFailure;

Bytes sha256(BytesView data) { return getCryptoProvider().hash(data, HashParams("SHA-256")); }

Bytes plain(const SecretBytes& s) { return Bytes(s.begin(), s.end()); }

// One complete exchange in the group of `length` bits for the password-derived secret x.
struct Exchange {
  srp::Client client;
  srp::Server server;
};

// The order matters: the server needs v from the client's initialize, and setB and setA each need
// their own side initialized. The optionals are dereferenced unchecked, so swapping the two
// initialize calls would read an empty v.
Exchange run(BytesView x, int length = srp::kDefaultGroupLength) {
  Exchange e{srp::Client({}, length), srp::Server({}, length)};
  e.client.initialize(x);
  e.server.initialize(*e.client.v());
  e.client.setB(*e.server.B());
  e.server.setA(*e.client.A());
  return e;
}

// ASSERT_TRUE leaves only this helper, not the calling test; it guards the dereferences of K
// below.
void expectAgreement(const Exchange& e, const std::string& label) {
  ASSERT_TRUE(e.client.K() && e.server.K()) << label;
  EXPECT_EQ(plain(*e.client.K()), plain(*e.server.K())) << label;
  EXPECT_EQ(e.client.M1(), e.server.M1()) << label;
  EXPECT_EQ(e.client.M2(), e.server.M2()) << label;
  EXPECT_EQ(e.client.state().B, e.server.state().B) << label;
  EXPECT_EQ(e.client.state().A, e.server.state().A) << label;
}

TEST(SrpGroups, AreTheRfc3526PrimesWithTheirGenerators) {
  struct Case {
    int length;
    const char* primeSha256;  // SHA-256 of the prime's 2^(length/8) bytes, from two independent sources
    std::uint64_t g;
  };
  const std::vector<Case> cases = {
      {3072, "48cf8b092fbce4359d9871abf74f98e25b6163379eaa15cd9087e800c6d1c55c", 5},
      {4096, "4ee95187682bcb230ad26a95205f6920e84708f6251b3894329b09ec23919e33", 5},
      {6144, "d1bfe6d0925ce7e4da262b62861514a7755e35831e429f343e7b864848657efd", 5},
      {8192, "39ab4feab950a3128fb71accb9fc3965d857012e081998a85996e3ea8b3c3bcf", 19},
  };
  for (const auto& c : cases) {
    const srp::Group& grp = srp::group(c.length);
    const Bytes n = grp.N.toBytes();
    EXPECT_EQ(grp.length, c.length);
    EXPECT_EQ(grp.N.bitLength(), static_cast<std::size_t>(c.length));
    // The top bit of N is set, so its unpadded form already has full length, for example 3072 / 8
    // = 384 bytes.
    EXPECT_EQ(n.size(), static_cast<std::size_t>(c.length / 8));
    EXPECT_EQ(bytesToHex(sha256(n)), c.primeSha256) << c.length;
    EXPECT_EQ(grp.g, BigInt(c.g));
    // Fermat: g^(N-1) = 1 (mod N) for a prime N.
    EXPECT_EQ(grp.g.modExp(grp.N.modSub(BigInt(1), grp.N.add(BigInt(1))), grp.N), BigInt(1)) << c.length;
    // k = SHA-256(N || g) with g as its single byte and nothing padded.
    Bytes kInput = n;
    kInput.push_back(static_cast<std::uint8_t>(c.g));
    EXPECT_EQ(grp.k, BigInt::fromBytes(sha256(kInput))) << c.length;
  }
  // The default group's k spelt out: SHA-256 over the 512 bytes of N followed by the byte 0x05.
  Bytes n4096 = srp::group(4096).N.toBytes();
  ASSERT_EQ(n4096.size(), 512u);
  n4096.push_back(0x05);
  EXPECT_EQ(srp::group(4096).k.toBytes(), BigInt::fromBytes(sha256(n4096)).toBytes());
}

TEST(SrpGroups, UnknownLengthsAreRefused) {
  for (int length : {0, -4096, 1024, 2048, 4095, 4097, 16384}) {
    expectFailure([&] { (void)srp::group(length); }, "invalid group length");
    expectFailure([&] { srp::Client client({}, length); }, "invalid group length");
    expectFailure([&] { srp::Server server({}, length); }, "invalid group length");
  }
}

// Joining without padding makes the byte layout part of the protocol: both sides must drop leading
// zeros alike or their results differ. The digest becomes a BigInt, which drops its own leading
// zeros too.
TEST(Srp, HashConcatenatesUnpaddedForms) {
  // H(1, 256) = SHA-256(01 || 01 00); zero contributes its single 0x00 byte.
  EXPECT_EQ(srp::hash({BigInt(1), BigInt(256)}), BigInt::fromBytes(sha256(Bytes{0x01, 0x01, 0x00})));
  EXPECT_EQ(srp::hash({BigInt(0)}), BigInt::fromBytes(sha256(Bytes{0x00})));
}

TEST(Srp, ClientAndServerAgreeForRandomSecrets) {
  CryptoProvider& crypto = getCryptoProvider();
  struct Case {
    std::string label;
    Bytes x;
    int length;
  };
  // An empty x reads as 0, giving v = g^0 = 1. The bytes 00 00 07 2a read as 0x072a = 1834, and
  // 600 bytes exceed the 512 of the 4096-bit N, so that exponent is larger than the modulus.
  std::vector<Case> cases = {
      {"x = 0 (empty bytes)", {}, 4096},
      {"x with leading zero bytes", {0x00, 0x00, 0x07, 0x2a}, 4096},
      {"x one byte", {0x01}, 4096},
      {"x longer than N", Bytes(600, 0xff), 4096},
  };
  for (int i = 0; i < 8; ++i) cases.push_back({"random 32-byte x #" + std::to_string(i), crypto.randomBytes(32), 4096});
  for (int length : {3072, 6144, 8192})
    cases.push_back({"random x in group " + std::to_string(length), crypto.randomBytes(32), length});

  for (const auto& c : cases) {
    Exchange e = run(c.x, c.length);
    expectAgreement(e, c.label);
    const srp::Group& grp = srp::group(c.length);
    EXPECT_EQ(*e.client.v(), grp.g.modExp(BigInt::fromBytes(c.x), grp.N).toBytes()) << c.label;
    // Every value travels in its unpadded form.
    for (const auto& value : {*e.client.A(), *e.server.B(), *e.client.M1(), *e.client.M2()}) {
      ASSERT_FALSE(value.empty());
      // Zero is the one value whose form starts with 0x00, and it is a single byte; front() needs
      // the emptiness check above.
      EXPECT_TRUE(value.size() == 1 || value.front() != 0x00) << c.label;
    }
  }
}

TEST(Srp, SessionKeyWithLeadingZeroDigestIsShortened) {
  // About one exchange in 256 has a K whose SHA-256 starts with a zero byte; search the small group.
  CryptoProvider& crypto = getCryptoProvider();
  const Bytes x = crypto.randomBytes(32);
  // Each run draws fresh private values, so K varies although x stays fixed. With a chance of 1 in
  // 256 per run, 5000 runs all miss with probability (255/256)^5000, about 3 in a billion.
  for (int attempt = 0; attempt < 5000; ++attempt) {
    Exchange e = run(x, 3072);
    const Bytes key = plain(*e.client.K());
    if (key.size() == 32) continue;
    // Usually one leading zero byte; one exchange in 256 of these has a second.
    EXPECT_TRUE(key.size() == 31u || key.size() == 30u) << key.size();
    expectAgreement(e, "short key");
    // M1 = H(A, B, K) and M2 = H(A, M1, K) over the 31-byte form of K.
    const Bytes m1 = *e.client.M1();
    EXPECT_EQ(m1, BigInt::fromBytes(sha256(concatBytes({*e.client.A(), *e.server.B(), key}))).toBytes());
    EXPECT_EQ(*e.client.M2(), BigInt::fromBytes(sha256(concatBytes({*e.client.A(), m1, key}))).toBytes());
    // The short key still signs and verifies.
    Bytes sig = crypto.sign(key, asBytes("request"), HMACParams());
    EXPECT_TRUE(crypto.verify(plain(*e.server.K()), sig, asBytes("request"), HMACParams()));
    return;
  }
  FAIL() << "no key with a leading zero byte in 5000 exchanges";
}

TEST(Srp, TwoLoginsWithTheSamePasswordDiffer) {
  const Bytes x = getCryptoProvider().randomBytes(32);
  Exchange first = run(x);
  Exchange second = run(x);
  // v depends only on x and the group, so it repeats; the values after it involve private numbers
  // drawn anew for each exchange.
  EXPECT_EQ(first.client.v(), second.client.v());
  EXPECT_NE(first.client.A(), second.client.A());
  EXPECT_NE(first.server.B(), second.server.B());
  EXPECT_NE(plain(*first.client.K()), plain(*second.client.K()));
  EXPECT_NE(first.client.M1(), second.client.M1());
}

TEST(Srp, WrongPasswordGivesDifferentProof) {
  CryptoProvider& crypto = getCryptoProvider();
  srp::Client enrolled;
  enrolled.initialize(crypto.randomBytes(32));
  srp::Server server;
  server.initialize(*enrolled.v());

  srp::Client intruder;
  intruder.initialize(crypto.randomBytes(32));
  // A wrong x goes unnoticed here, since setB only sees a valid public value. The mismatch appears
  // first in K and the proofs derived from it, so a login has to compare proofs.
  intruder.setB(*server.B());
  server.setA(*intruder.A());
  EXPECT_NE(intruder.M1(), server.M1());
  EXPECT_NE(plain(*intruder.K()), plain(*server.K()));
}

TEST(Srp, MisuseAndInvalidPublicValuesFailWithoutChangingState) {
  const srp::Group& grp = srp::group(4096);
  const Bytes zero{0x00};
  const Bytes n = grp.N.toBytes();
  const Bytes twoN = grp.N.add(grp.N).toBytes();

  srp::Client fresh;
  // 2 would be an acceptable public value, so the missing initialize is what fails.
  expectFailure([&] { fresh.setB(Bytes{0x02}); }, "not initialized");
  srp::Server freshServer;
  expectFailure([&] { freshServer.setA(Bytes{0x02}); }, "not initialized");

  srp::Client client;
  client.initialize(Bytes{0x01, 0x02});
  srp::Server server;
  server.initialize(*client.v());
  // Each of these is 0 modulo N: empty and zero bytes read as 0, while N and 2N reduce to 0. Such
  // a value would fix the shared secret regardless of the password, so the check has to look at
  // the reduced value.
  for (const Bytes& bad : {Bytes{}, zero, Bytes{0x00, 0x00}, n, twoN}) {
    expectFailure([&] { client.setB(bad); }, "Invalid B value");
    expectFailure([&] { server.setA(bad); }, "Invalid A value");
  }
  EXPECT_FALSE(client.K().has_value());
  // A refused value must not be stored, or state() would carry a public value that has no matching
  // K.
  EXPECT_FALSE(client.state().B.has_value());
  EXPECT_FALSE(server.K().has_value());
  EXPECT_FALSE(server.state().A.has_value());

  // The exchange still completes after the refused values.
  client.setB(*server.B());
  server.setA(*client.A());
  EXPECT_EQ(client.M1(), server.M1());
}

TEST(Srp, AccessorsAreAbsentUntilComputed) {
  srp::Client client;
  EXPECT_FALSE(client.v() || client.A() || client.K() || client.M1() || client.M2());
  client.initialize(Bytes{0x09});
  EXPECT_TRUE(client.v() && client.A());
  EXPECT_FALSE(client.K() || client.M1() || client.M2());
  srp::Server server;
  EXPECT_FALSE(server.B() || server.K() || server.M1() || server.M2());
}

TEST(SrpSession, RawFormCarriesDecimalTextsAndServerResumesFromIt) {
  const Bytes x = getCryptoProvider().randomBytes(32);
  srp::Client client;
  client.initialize(x);

  // The server stores its state between the two steps of a login and resumes from the stored form.
  srp::Server first;
  first.initialize(*client.v());
  SRPSession stored = first.state();
  stored.id = "flow-1";
  stored.asAdmin = true;
  stored.failedAttempts = 2;
  const std::string text = stored.toJSON();

  // Built from the stored record without a call to initialize, so B and the private value behind
  // it have to come from the text. Both servers use the default group length, which has to match
  // the client's.
  srp::Server resumed(fromJSON<SRPSession>(text));
  client.setB(*resumed.B());
  resumed.setA(*client.A());
  EXPECT_EQ(client.M1(), resumed.M1());
  EXPECT_EQ(plain(*client.K()), plain(*resumed.K()));

  // Every integer is written as decimal digits, in field order, and reads back equal.
  const SRPSession& full = client.state();
  Json raw = full.toRaw();
  std::vector<std::string> names;
  for (const auto& [name, value] : raw.asObject()) names.push_back(name);
  // b is not in the list because unset fields are left out and the client's state holds no b.
  EXPECT_EQ(names, (std::vector<std::string>{"id", "created", "failedAttempts", "asAdmin", "x", "v", "a", "A", "B",
                                             "K", "M1", "M2", "kind", "version"}));
  EXPECT_EQ(*raw.find("kind"), Json("srpsession"));
  EXPECT_EQ(*raw.find("x"), Json(BigInt::fromBytes(x).toDecimal()));
  for (const char* name : {"x", "v", "a", "A", "B", "K", "M1", "M2"}) {
    const std::string& digits = raw.find(name)->asString();
    EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << name;
  }
  SRPSession back = fromRaw<SRPSession>(raw);
  EXPECT_EQ(back.x, full.x);
  EXPECT_EQ(back.v, full.v);
  EXPECT_EQ(back.a, full.a);
  EXPECT_EQ(back.A, full.A);
  EXPECT_EQ(back.B, full.B);
  EXPECT_EQ(back.K, full.K);
  EXPECT_EQ(back.M1, full.M1);
  EXPECT_EQ(back.M2, full.M2);
  EXPECT_FALSE(back.b.has_value());
  EXPECT_EQ(back.created, full.created);

  SRPSession restored = fromJSON<SRPSession>(text);
  EXPECT_EQ(restored.id, "flow-1");
  EXPECT_TRUE(restored.asAdmin);
  EXPECT_EQ(restored.failedAttempts, 2);
}

TEST(SrpSession, RejectsNonDecimalIntegers) {
  Json raw = SRPSession().toRaw();
  // A JSON number is refused even when it is a whole one; these integers are accepted only as text
  // made of decimal digits.
  for (const Json& bad : {Json(12), Json("0x1f"), Json("-5"), Json("1.5")}) {
    Json r = raw;
    r["A"] = bad;
    try {
      (void)fromRaw<SRPSession>(r);
      // Reached only if the bad value was decoded; an exception other than Err escapes the catch
      // and fails the test as well.
      ADD_FAILURE() << marshal(bad);
    } catch (const Err& e) {
      EXPECT_TRUE(e.is(ErrorCode::ENCODING_ERROR)) << marshal(bad);
    }
  }
}

}  // namespace
}  // namespace qv
