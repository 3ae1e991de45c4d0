// Cross-checks the OpenSSL provider against a browser engine's WebCrypto, run by node, in both
// directions: WebCrypto opens and verifies what the core made, and the core opens and verifies what
// WebCrypto made. node is part of every development machine, so a missing node fails the test.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "quorvane/crypto/crypto.hpp"
#include "quorvane/encoding/encoding.hpp"
#include "quorvane/encoding/error.hpp"
#include "quorvane/encoding/json.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;

Bytes copy(BytesView v) {
  return Bytes(v.begin(), v.end());
}
std::string b64(BytesView v) {
  return bytesToBase64(v);
}

/// Single-quotes a path for the shell.
std::string quoted(const fs::path& path) {
  std::string out = "'";
  for (char c : path.string()) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

/// A directory under the system's temporary directory, removed with everything in it at the end.
class TempDir {
 public:
  explicit TempDir(const std::string& hint) {
    auto provider = makeOpenSSLProvider();
    path_ = fs::temp_directory_path() / ("quorvane-" + hint + "-" + bytesToHex(provider->randomBytes(8)));
    fs::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  [[nodiscard]] const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

/// Runs a shell command and returns its exit status and everything it printed.
std::pair<int, std::string> run(const std::string& command) {
  std::string output;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return {-1, "could not start: " + command};
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  const int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

/// The bytes of a base64 member of a JSON object; fails the test when the member is missing.
Bytes member(const Json& object, std::string_view name) {
  const Json* v = object.find(name);
  if (v == nullptr || !v->isString()) {
    ADD_FAILURE() << "missing member " << name;
    return {};
  }
  return base64ToBytes(v->asString());
}

/// The code of the Err that `fn` throws; nothing when it throws none.
template <class F>
std::optional<ErrorCode> codeOf(F fn) {
  try {
    fn();
  } catch (const Err& e) {
    return e.code();
  }
  return std::nullopt;
}

TEST(CryptoInterop, WebCryptoAndTheCoreOpenEachOthersOutput) {
  auto provider = makeOpenSSLProvider();
  CryptoProvider& p = *provider;

  // What the core makes.
  Json core = Json::object();
  {
    const SecretBytes key = p.generateKey(AESKeyParams{});
    AESEncryptionParams params;
    params.iv = p.randomBytes(16);
    params.additionalData = p.randomBytes(16);
    const Bytes plaintext = stringToBytes(R"({"items":[{"name":"Bank","password":"äöü ✓"}]})");
    Json& aes = core["aesGcm"];
    aes["key"] = b64(key);
    aes["iv"] = b64(params.iv);
    aes["additionalData"] = b64(params.additionalData);
    aes["tagSize"] = 128;
    aes["plaintext"] = b64(plaintext);
    aes["sealed"] = b64(p.encrypt(key, plaintext, params));
  }
  {
    const SecretBytes key = p.generateKey(HMACKeyParams{});
    const Bytes data = stringToBytes("signed request body");
    Json& hmac = core["hmac"];
    hmac["key"] = b64(key);
    hmac["data"] = b64(data);
    hmac["mac"] = b64(p.sign(key, data, HMACParams{}));
  }
  {
    const RSAKeyPair pair = p.generateKey(RSAKeyParams{});
    const SecretBytes secret = p.generateKey(AESKeyParams{});
    const Bytes message = concatBytes({stringToBytes("org member"), p.randomBytes(12)}, 0);
    Json& rsa = core["rsa"];
    rsa["privateKey"] = b64(pair.privateKey);
    rsa["publicKey"] = b64(pair.publicKey);
    rsa["secret"] = b64(secret);
    rsa["wrapped"] = b64(p.encrypt(pair.publicKey, secret, RSAEncryptionParams{}));
    rsa["message"] = b64(message);
    rsa["signature"] = b64(p.sign(pair.privateKey, message, RSASigningParams{}));
  }
  {
    const Bytes password = stringToBytes("pässwörd with emoji 🔐");
    const PBKDF2Params params(1500, p.randomBytes(16));
    Json& pbkdf2 = core["pbkdf2"];
    pbkdf2["password"] = b64(password);
    pbkdf2["salt"] = b64(params.salt);
    pbkdf2["iterations"] = 1500;
    pbkdf2["key"] = b64(p.deriveKey(password, params));
  }

  TempDir dir("crypto-interop");
  const fs::path input = dir.path() / "core.json";
  const fs::path output = dir.path() / "web.json";
  std::ofstream(input, std::ios::binary) << marshal(core);
  const fs::path script = fs::path(QV_SOURCE_DIR) / "core" / "tests" / "interop" / "crypto_vectors.mjs";
  ASSERT_TRUE(fs::exists(script)) << script;

  const auto [status, printed] = run("node " + quoted(script) + " " + quoted(input) + " " + quoted(output));
  ASSERT_EQ(status, 0) << "node failed (is node on PATH?):\n" << printed;
  const Json result = unmarshal(readFile(output));

  // WebCrypto's verdicts on the core's output.
  const Json* verdicts = result.find("verdicts");
  ASSERT_NE(verdicts, nullptr);
  for (const char* name : {"aesGcm", "hmac", "rsaOaep", "rsaPss", "rsaSpkiExport", "pbkdf2"}) {
    const Json* v = verdicts->find(name);
    ASSERT_NE(v, nullptr) << name;
    EXPECT_TRUE(v->isBool() && v->asBool()) << name << ": " << marshal(*v);
  }

  // The core on WebCrypto's output.
  const Json* web = result.find("web");
  ASSERT_NE(web, nullptr);
  auto section = [&](std::string_view name) -> const Json& {
    const Json* s = web->find(name);
    if (s == nullptr || !s->isObject())
      throw std::runtime_error("node wrote no section " + std::string(name));
    return *s;
  };
  {
    const Json& aes = section("aesGcm");
    AESEncryptionParams params;
    params.iv = member(aes, "iv");
    params.additionalData = member(aes, "additionalData");
    EXPECT_EQ(params.iv.size(), 16u);
    const Bytes sealed = member(aes, "sealed");
    EXPECT_EQ(copy(p.decrypt(member(aes, "key"), sealed, params)), member(aes, "plaintext"));
  }
  {
    const Json& hmac = section("hmac");
    const Bytes key = member(hmac, "key");
    const Bytes data = member(hmac, "data");
    EXPECT_EQ(p.sign(key, data, HMACParams{}), member(hmac, "mac"));
    EXPECT_TRUE(p.verify(key, member(hmac, "mac"), data, HMACParams{}));
  }
  {
    const Json& rsa = section("rsa");
    const Bytes privateKey = member(rsa, "privateKey");
    const Bytes publicKey = member(rsa, "publicKey");
    EXPECT_EQ(publicKey.size(), 294u);
    EXPECT_EQ(copy(p.decrypt(privateKey, member(rsa, "wrapped"), RSAEncryptionParams{})),
              member(rsa, "secret"));
    EXPECT_TRUE(p.verify(publicKey, member(rsa, "signature"), member(rsa, "message"), RSASigningParams{}));
    // And the other way round with WebCrypto's key pair: the core's signature and wrapping work with it.
    const Bytes mine = p.sign(privateKey, member(rsa, "message"), RSASigningParams{});
    EXPECT_TRUE(p.verify(publicKey, mine, member(rsa, "message"), RSASigningParams{}));
  }
  {
    const Json& pbkdf2 = section("pbkdf2");
    const Json* iterations = pbkdf2.find("iterations");
    ASSERT_TRUE(iterations != nullptr && iterations->isNumber());
    const PBKDF2Params params(static_cast<std::int64_t>(iterations->asNumber()), member(pbkdf2, "salt"));
    EXPECT_EQ(copy(p.deriveKey(member(pbkdf2, "password"), params)), member(pbkdf2, "key"));
  }
  {
    // Elliptic-curve keys in the same encodings are not RSA keys.
    const Json& ec = section("ecKey");
    const Bytes privateKey = member(ec, "privateKey");
    const Bytes publicKey = member(ec, "publicKey");
    EXPECT_EQ(codeOf([&] { (void)p.decrypt(privateKey, Bytes(256, 1), RSAEncryptionParams{}); }),
              ErrorCode::DECRYPTION_FAILED);
    EXPECT_EQ(codeOf([&] { (void)p.encrypt(publicKey, Bytes(32, 1), RSAEncryptionParams{}); }),
              ErrorCode::ENCRYPTION_FAILED);
    EXPECT_EQ(codeOf([&] { (void)p.sign(privateKey, Bytes(32, 1), RSASigningParams{}); }),
              ErrorCode::ENCRYPTION_FAILED);
    EXPECT_FALSE(p.verify(publicKey, Bytes(64, 1), Bytes(32, 1), RSASigningParams{}));
  }
}

}  // namespace
}  // namespace qv
