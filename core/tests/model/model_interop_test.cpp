// Vault keys and organization member signatures against a browser engine (node's WebCrypto).
// A machine without node fails these tests: they are part of the normal run.

#include <gtest/gtest.h>

#include <string>

#include "model_fixtures.hpp"
#include "quorvane/encoding/encoding.hpp"
#include "quorvane/encoding/json.hpp"
#include "quorvane/model/account.hpp"
#include "quorvane/model/item.hpp"
#include "quorvane/model/org.hpp"
#include "quorvane/model/vault.hpp"
#include "test_support.hpp"

namespace qv {
namespace {

using test::readFile;
using test::expectErr;
using test::TempDir;

// Runs one mode of the script on an input object and returns its output object.
Json runScript(const TempDir& dir, const std::string& mode, const Json& input, int expectedExit = 0) {
  const auto in = dir.path() / "in.json";
  const auto out = dir.path() / "out.json";
  test::writeFile(in, marshal(input));
  // One directory serves several runs, so a stale result from an earlier run must not be taken for
  // the output of this one.
  std::filesystem::remove(out);
  auto run = test::runNode("model_interop.mjs", mode + " '" + in.string() + "' '" + out.string() + "'");
  EXPECT_EQ(run.exitCode, expectedExit) << run.output;
  // A failed run yields a null value, expected or not. Callers that need a result therefore assert
  // isObject() before they look inside.
  if (run.exitCode != 0) return Json();
  return unmarshal(readFile(out));
}

// Builds the script's view of a member. The public key must be set, as it is dereferenced
// unchecked, and the signature is left for the caller to add.
Json memberInput(const OrgMember& member) {
  JsonObject o;
  o.append("accountId", Json(member.id()));
  o.append("email", Json(member.email));
  o.append("role", Json(static_cast<int>(member.role)));
  o.append("publicKey", Json(bytesToBase64(*member.publicKey)));
  o.append("updated", Json(member.updated.toISOString()));
  return Json(std::move(o));
}

TEST(ModelInterop, WebCryptoVaultUnlocksInTheCore) {
  TempDir dir;
  Json input = Json::object();
  input["accessorId"] = "id-web";
  // The two escaped bytes are one UTF-8 letter, so the name also shows that both sides agree on
  // text encoding.
  input["itemName"] = "Wi-Fi at home \xc3\xa9";
  const Json made = runScript(dir, "make-vault", input);
  ASSERT_TRUE(made.isObject());

  Account account;
  // An id that matches the accessor and the private key are all that unlocking needs here.
  account.id = "id-web";
  account.privateKey = SecretBytes::adopt(base64ToBytes(made.find("privateKey")->asString()));
  auto vault = fromRaw<Vault>(*made.find("vault"));
  EXPECT_EQ(vault.toJSON(), marshal(*made.find("vault")));  // the engine wrote the core's canonical form
  vault.unlock(account);
  ASSERT_EQ(vault.items.size(), 1u);
  EXPECT_EQ(vault.items.get("item-from-webcrypto")->name, "Wi-Fi at home \xc3\xa9");

  // Bob's key under the matching id: the accessor is found, so the failure has to come from
  // decryption and not from MISSING_ACCESS.
  Account stranger = test::bob();
  stranger.id = "id-web";
  expectErr(ErrorCode::DECRYPTION_FAILED, [&] { fromRaw<Vault>(*made.find("vault")).unlock(stranger); });
}

TEST(ModelInterop, CoreVaultOpensInWebCrypto) {
  TempDir dir;
  const Account account = test::alice();
  Vault vault;
  vault.id = "vault-core";
  vault.name = "Core";
  // The vault has no accessors yet, so this first unlock sets it up for Alice.
  vault.unlock(account);
  vault.items.update(createVaultItem("Committed by the core"));
  // The raw form carries items only as encrypted data, so the commit has to come before toRaw().
  vault.commit();

  Json input = Json::object();
  input["vault"] = vault.toRaw();
  input["accessorId"] = account.id;
  input["privateKey"] = bytesToBase64(account.privateKey);
  const Json opened = runScript(dir, "open-vault", input);
  ASSERT_TRUE(opened.isObject());
  EXPECT_EQ(opened.find("collection")->asString(), vault.items.toJSON());

  // The accessor id still fits but the key is Bob's, so the script has to end with exit code 1.
  input["privateKey"] = bytesToBase64(test::bob().privateKey);
  (void)runScript(dir, "open-vault", input, 1);
}

TEST(ModelInterop, MemberSignaturesVerifyBothWays) {
  TempDir dir;
  OrgMember member;
  member.accountId = "id-bob";
  member.name = "Bob";
  // The literal is split because a hex escape takes in all hex digits that follow, and the letter
  // b is one.
  member.email = "b\xc3\xb6" "b@example.com";
  member.role = OrgRole::Admin;
  member.publicKey = test::bob().publicKey;
  member.updated = Timestamp::now();

  const Json signedByEngine = runScript(dir, "sign-member", memberInput(member));
  ASSERT_TRUE(signedByEngine.isObject());
  Org org;
  org.name = "Engine";
  org.publicKey = base64ToBytes(signedByEngine.find("orgPublicKey")->asString());
  // Equal times are accepted, so the member just meets the limit.
  org.minMemberUpdated = member.updated;
  member.signature = base64ToBytes(signedByEngine.find("signature")->asString());
  org.verify(member);
  // The signature stays as the engine made it while the role is raised, which the core must
  // notice.
  OrgMember tampered = member;
  tampered.role = OrgRole::Owner;
  expectErr(ErrorCode::VERIFICATION_ERROR, [&] { org.verify(tampered); }, "Failed to verify public key of Bob!");

  Org acme = test::acmeOrg();
  // The reference points into acme's member list and holds only while that list is not changed.
  OrgMember& signedByCore = acme.addOrUpdateMember(member.accountId, member.name, member.email, member.publicKey,
                                                   std::nullopt, member.role);
  struct Case {
    std::string label;
    std::string email;
    bool valid;
  };
  for (const auto& c : std::vector<Case>{{"as signed", signedByCore.email, true}, {"other e-mail", "x@y.z", false}}) {
    SCOPED_TRACE(c.label);
    // The copy may get another address, but the signature sent below is still the one made for the
    // original.
    OrgMember sent = signedByCore;
    sent.email = c.email;
    Json input = memberInput(sent);
    input["orgPublicKey"] = bytesToBase64(*acme.publicKey);
    input["signature"] = bytesToBase64(*signedByCore.signature);
    // A signature that does not match is reported through "valid", so the script is expected to
    // exit with 0 in both cases.
    const Json result = runScript(dir, "verify-member", input);
    ASSERT_TRUE(result.isObject());
    EXPECT_EQ(result.find("valid")->asBool(), c.valid);
  }
}

}  // namespace
}  // namespace qv
