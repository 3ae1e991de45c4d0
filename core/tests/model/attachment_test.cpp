/*
 * Follows a file from plaintext to encrypted attachment and back. fromFile encrypts the bytes
 * under a new key and fills in name, type and size; info() hands out a description with that key,
 * meant for the vault item, while the attachment's own raw form leaves the key out. To download,
 * an attachment is built from the description, given the stored JSON and then decrypted with
 * toFile or toText. Both halves are needed, and the tests check each without the other as well as
 * the size limit and the awaitable forms.
 */
#include "quorvane/model/attachment.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "quorvane/async/async.hpp"
#include "quorvane/encoding/encoding.hpp"
#include "quorvane/encoding/error.hpp"
#include "quorvane/encoding/json.hpp"
#include "test_support.hpp"

namespace qv {
namespace {

using qv::test::expectErr;
using qv::test::memberNames;


// Calls `visit` with every member name and every text anywhere in a value.
void walkTexts(const Json& value, const std::function<void(const std::string&)>& visit) {
  // Numbers, booleans and null hold no text and are passed over.
  if (value.isString()) visit(value.asString());
  if (value.isArray())
    for (const auto& e : value.asArray()) walkTexts(e, visit);
  if (value.isObject())
    for (const auto& [name, member] : value.asObject()) {
      visit(name);
      walkTexts(member, visit);
    }
}

Bytes textBytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

TEST(Attachment, FromFileEncryptsAndToFileGivesItBack) {
  Attachment a;
  a.vault = "vault-1";
  a.fromFile(textBytes("id,name\n1,Jane\n"), "people.csv", "text/csv");
  EXPECT_TRUE(a.loaded());
  EXPECT_EQ(a.name, "people.csv");
  EXPECT_EQ(a.type, "text/csv");
  // The size is that of the plaintext: 8 bytes for "id,name\n" and 7 for "1,Jane\n".
  EXPECT_EQ(a.size, 15);
  AttachmentFile file = a.toFile();
  EXPECT_EQ(file.name, "people.csv");
  EXPECT_EQ(file.type, "text/csv");
  EXPECT_EQ(Bytes(file.data.begin(), file.data.end()), textBytes("id,name\n1,Jane\n"));
  EXPECT_EQ(a.toText(), "id,name\n1,Jane\n");

  AttachmentInfo info = a.info();
  EXPECT_EQ(info.vault, "vault-1");
  EXPECT_EQ(info.name, "people.csv");
  EXPECT_EQ(info.size, 15);
  EXPECT_EQ(info.key.size(), 32u);
  EXPECT_NE(fromJSON<AttachmentInfo>(info.toJSON()).key.size(), 0u);

  Attachment other;
  // An empty type is accepted; the type is not guessed from the name or the content.
  other.fromFile(textBytes("x"), "x", "");
  EXPECT_FALSE(other.info().key == info.key);  // every file gets a key of its own
}

TEST(Attachment, RawFormCarriesTheDescriptionButNeverTheKey) {
  Attachment a;
  a.id = "att-1";
  a.vault = "vault-1";
  a.fromFile(textBytes("secret file"), "notes.txt", "text/plain");
  Json raw = a.toRaw();
  EXPECT_EQ(memberNames(raw), (std::vector<std::string>{"encryptionParams", "id", "vault", "name", "size", "type",
                                                        "encryptedData", "kind", "version"}));
  EXPECT_EQ(raw.find("kind")->asString(), "attachment");
  const SecretBytes& key = a.info().key;
  // The key is searched for in three spellings, since a leak could use URL-safe base64, standard
  // base64 or hexadecimal.
  std::string keyUrl = bytesToBase64(key);
  std::string keyStd = bytesToBase64(key, false);
  std::string keyHex = bytesToHex(key);
  walkTexts(raw, [&](const std::string& text) {
    EXPECT_NE(text, "key");
    // The first 20 characters are enough to recognize the key, and they would also catch a copy
    // that was cut short or padded differently.
    EXPECT_EQ(text.find(keyUrl.substr(0, 20)), std::string::npos);
    EXPECT_EQ(text.find(keyStd.substr(0, 20)), std::string::npos);
    EXPECT_EQ(text.find(keyHex.substr(0, 20)), std::string::npos);
  });
  // The item's description does carry the key.
  EXPECT_NE(a.info().toJSON().find(keyUrl), std::string::npos);
}

TEST(Attachment, DownloadWithTheKeyFromTheItem) {
  Attachment uploaded;
  uploaded.vault = "vault-1";
  uploaded.fromFile(textBytes("{\"a\":1}"), "data.json", "application/json");
  // Set after encrypting, as a server would assign it, and still the file opens below: the id can
  // change without breaking the decryption.
  uploaded.id = "server-id";
  AttachmentInfo info = uploaded.info();
  std::string serverCopy = uploaded.toJSON();

  // The description supplies the key but no content, so nothing counts as loaded until the stored
  // JSON is read.
  Attachment downloaded(info);
  EXPECT_FALSE(downloaded.loaded());
  downloaded.fromJSON(serverCopy);
  EXPECT_TRUE(downloaded.loaded());
  EXPECT_EQ(downloaded.id, "server-id");
  EXPECT_EQ(downloaded.toText(), "{\"a\":1}");

  AttachmentInfo wrong = info;
  wrong.key = SecretBytes(Bytes(32, 7));
  Attachment forged(wrong);
  // Reading the JSON succeeds with the wrong key, as nothing is decrypted yet. The error comes
  // from toFile below.
  forged.fromJSON(serverCopy);
  try {
    (void)forged.toFile();
    ADD_FAILURE() << "a wrong key must not open the file";
  } catch (const Err& e) {
    EXPECT_TRUE(e.is(ErrorCode::DECRYPTION_FAILED));
  }
}

TEST(Attachment, SizeLimit) {
  const std::string message = "The selected file is too large! Only files of up to 5 MB are supported.";
  EXPECT_EQ(attachmentTooLargeMessage(), message);
  struct Case {
    std::size_t size;
    bool accepted;
  };
  // The limit is inclusive: a file of exactly ATTACHMENT_SIZE_LIMIT bytes passes and one more byte
  // is refused.
  for (const Case& c : {Case{ATTACHMENT_SIZE_LIMIT, true}, Case{ATTACHMENT_SIZE_LIMIT + 1, false}}) {
    Bytes data(c.size, 0x5a);
    Attachment a;
    if (c.accepted) {
      a.fromFile(data, "big.bin", "");
      EXPECT_EQ(a.size, static_cast<double>(c.size));
      EXPECT_TRUE(a.loaded());
      continue;
    }
    try {
      a.fromFile(data, "big.bin", "");
      ADD_FAILURE() << "a file of " << c.size << " bytes must be refused";
    } catch (const Failure& f) {
      EXPECT_EQ(std::string(f.what()), message);
    }
    // The refusal comes before anything is stored, so the attachment is as empty as it was and can
    // still take another file.
    EXPECT_FALSE(a.loaded());
    EXPECT_TRUE(a.name.empty());
    EXPECT_TRUE(a.locked());
    // The awaitable form enforces the same limit, and its failure surfaces through runSync.
    EXPECT_THROW(runSync(a.fromFileAsync(SecretBytes(data), "big.bin", "")), Failure);
  }
}

TEST(Attachment, AsyncForms) {
  Attachment a;
  runSync(a.fromFileAsync(SecretBytes(textBytes("async bytes")), "a.txt", "text/plain"));
  EXPECT_EQ(a.size, 11);
  AttachmentFile file = runSync(a.toFileAsync());
  EXPECT_EQ(Bytes(file.data.begin(), file.data.end()), textBytes("async bytes"));
  EXPECT_EQ(file.name, "a.txt");
}

TEST(AttachmentInfo, RawFormAndReading) {
  // "AQID" is base64 for the bytes 1, 2, 3. Input without kind and version is accepted, and
  // writing adds them.
  auto info = fromJSON<AttachmentInfo>(R"({"id":"i","vault":"v","name":"n","size":3,"type":"","key":"AQID"})");
  EXPECT_TRUE(info.key == (SecretBytes{1, 2, 3}));
  EXPECT_EQ(info.toJSON(),
            R"({"id":"i","vault":"v","name":"n","size":3,"type":"","key":"AQID","kind":"attachmentinfo","version":"4.0.0"})");
  // A member of the wrong type is an error instead of being converted or replaced by a default.
  for (const char* bad : {R"({"id":5})", R"({"size":"big"})", R"({"key":7})"})
    EXPECT_THROW((void)fromJSON<AttachmentInfo>(bad), Err) << bad;
  EXPECT_THROW((void)fromJSON<Attachment>(R"({"id":"a","vault":1})"), Err);
}

}  // namespace
}  // namespace qv
