// Password-based containers and the SRP exchange against a browser engine (node's WebCrypto and BigInt).
// A machine without node fails these tests: they are part of the normal run.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorvane/containers/container.hpp"
#include "quorvane/containers/srp.hpp"
#include "quorvane/crypto/crypto.hpp"
#include "quorvane/encoding/encoding.hpp"
#include "quorvane/encoding/error.hpp"
#include "quorvane/encoding/json.hpp"
#include "test_support.hpp"

namespace qv {
namespace {

using test::readFile;
using test::runNode;
using test::TempDir;

// Checks that the core and a node script produce and accept the same bytes, in both directions.
// For containers, one side seals and the other opens, with files and command-line arguments
// carrying the data. For SRP, the two sides swap public values, then compare the session key K and
// the proofs M1 and M2, once per group length. A script's exit code is asserted before its output
// file is read, so a failed run shows its own message. This iteration count is used for sealing on
// both sides, and is small to keep the runs short.
constexpr std::int64_t kIterations = 1000;

// Single quotes keep a path with spaces as one shell argument; a path that itself contains a
// single quote would break the command.
std::string quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// Copies the secret into ordinary Bytes so that it can be compared with expected values.
Bytes plain(const SecretBytes& s) { return Bytes(s.begin(), s.end()); }

struct PasswordCase {
  std::string label;
  std::string password;
  Bytes plaintext;
};

// Covers the edges where two implementations may differ: a password of two-, three- and four-byte
// UTF-8 characters, a plaintext that is not valid text, an empty plaintext, an empty password, and
// a plaintext of 5000 bytes.
std::vector<PasswordCase> passwordCases() {
  const std::string json = R"({"favorites":["a"],"privateKey":"AQAB"})";
  return {
      {"ascii", "correct horse battery staple", Bytes(json.begin(), json.end())},
      {"utf-8 password", "p\xc3\xa4sswort \xe5\xaf\x86\xe7\xa0\x81 \xf0\x9f\x94\x91", Bytes{0x00, 0xff, 0x10}},
      {"empty plaintext", "x", {}},
      {"empty password", "", Bytes(5000, 0x42)},
  };
}

TEST(ContainerInterop, WebCryptoContainerOpensInTheCore) {
  TempDir dir;
  for (const auto& c : passwordCases()) {
    SCOPED_TRACE(c.label);
    const auto file = dir.path() / "webcrypto.json";
    // Password and plaintext travel as base64, so empty values, zero bytes and quotes reach the
    // script unchanged.
    auto run = runNode("container_pbes2.mjs", "seal " + quoted(file) + " '" + bytesToBase64(asBytes(c.password)) + "' '" +
                                                  bytesToBase64(c.plaintext) + "' " + std::to_string(kIterations));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string text = readFile(file);

    auto container = fromJSON<PBES2Container>(text);
    EXPECT_EQ(container.toJSON(), text);  // the engine wrote exactly the core's canonical raw form
    EXPECT_EQ(container.keyParams.salt.size(), 16u);
    // The key is derived from the password here, so this must come before getData.
    container.unlock(c.password);
    EXPECT_EQ(plain(container.getData()), c.plaintext);

    // Parses a second container, because the first is already unlocked. The wrong password must be
    // noticed in unlock itself, with DECRYPTION_FAILED.
    auto wrong = fromJSON<PBES2Container>(text);
    try {
      wrong.unlock(c.password + "!");
      ADD_FAILURE() << "a wrong password opened the container";
    } catch (const Err& e) {
      EXPECT_TRUE(e.is(ErrorCode::DECRYPTION_FAILED));
    }
  }
}

// The reverse direction: the core seals, the script opens. Unlocking comes before setData, since
// the data is encrypted under the key derived from the password.
TEST(ContainerInterop, CoreContainerOpensInWebCrypto) {
  TempDir dir;
  for (const auto& c : passwordCases()) {
    SCOPED_TRACE(c.label);
    auto container = PBES2Container::withIterations(kIterations);
    container.unlock(c.password);
    container.setData(c.plaintext);
    const auto in = dir.path() / "core.json";
    const auto out = dir.path() / "plaintext.txt";
    test::writeFile(in, container.toJSON());

    auto run = runNode("container_pbes2.mjs", "open " + quoted(in) + " '" + bytesToBase64(asBytes(c.password)) + "' " +
                                                  quoted(out));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(base64ToBytes(readFile(out)), c.plaintext);

    // Expects exactly 1, the script's answer to a password that does not open the container. The
    // correct plaintext has already been read, so reusing the output path does no harm.
    auto wrong = runNode("container_pbes2.mjs",
                         "open " + quoted(in) + " '" + bytesToBase64(asBytes(c.password + "!")) + "' " + quoted(out));
    EXPECT_EQ(wrong.exitCode, 1) << wrong.output;
  }
}

Json readJson(const std::filesystem::path& file) { return unmarshal(readFile(file)); }

// Reads the hex as a number and takes its bytes, so the result has the form BigInt gives to SRP
// values. Throws if the member is absent or not a string, which ends the test with the member's
// name.
Bytes hexMember(const Json& object, std::string_view name) {
  const Json* value = object.find(name);
  if (!value || !value->isString()) throw std::runtime_error("missing member " + std::string(name));
  return BigInt::fromHex(value->asString()).toBytes();
}

const std::vector<int> kGroupLengths = {3072, 4096, 6144, 8192};

// The core client starts from a random 32-byte secret and hands its verifier v and public value A
// to the script, which answers as the server. K, M1 and M2 are read only after setB, because they
// depend on the server's B.
TEST(SrpInterop, EngineServerAgreesWithCoreClient) {
  TempDir dir;
  for (int length : kGroupLengths) {
    SCOPED_TRACE(length);
    srp::Client client({}, length);
    client.initialize(getCryptoProvider().randomBytes(32));
    const auto out = dir.path() / "server.json";
    auto run = runNode("srp_exchange.mjs", "server " + quoted(out) + " " + std::to_string(length) + " " +
                                               bytesToHex(*client.v()) + " " + bytesToHex(*client.A()));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const Json server = readJson(out);

    client.setB(hexMember(server, "B"));
    EXPECT_EQ(plain(*client.K()), hexMember(server, "K"));
    EXPECT_EQ(*client.M1(), hexMember(server, "M1"));
    EXPECT_EQ(*client.M2(), hexMember(server, "M2"));
  }
}

// The roles are swapped. A core client serves only to derive the verifier v from x, and the core
// server is initialised with v alone. The script receives x and B and returns its own A, which the
// server needs before it can give K, M1 and M2.
TEST(SrpInterop, EngineClientAgreesWithCoreServer) {
  TempDir dir;
  for (int length : kGroupLengths) {
    SCOPED_TRACE(length);
    const Bytes x = getCryptoProvider().randomBytes(32);
    srp::Client enrolment({}, length);
    enrolment.initialize(x);
    srp::Server server({}, length);
    server.initialize(*enrolment.v());

    const auto out = dir.path() / "client.json";
    auto run = runNode("srp_exchange.mjs", "client " + quoted(out) + " " + std::to_string(length) + " " +
                                               bytesToHex(x) + " " + bytesToHex(*server.B()));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const Json client = readJson(out);

    // Compares the verifiers first: if the two sides derived different ones from x, the keys below
    // could not agree either.
    EXPECT_EQ(hexMember(client, "v"), *enrolment.v());
    server.setA(hexMember(client, "A"));
    EXPECT_EQ(plain(*server.K()), hexMember(client, "K"));
    EXPECT_EQ(*server.M1(), hexMember(client, "M1"));
    EXPECT_EQ(*server.M2(), hexMember(client, "M2"));
  }
}

}  // namespace
}  // namespace qv
