// 1pux archives, Bitwarden JSON, this client's encrypted export and the earlier product's backup, read
// into items. Every fixture is written here by hand from the formats' documented layouts.

#include <gtest/gtest.h>

#include <zip.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "quorvane/exchange/zip_archive.hpp"
#include "model_fixtures.hpp"
#include "quorvane/crypto/crypto.hpp"
#include "quorvane/encoding/encoding.hpp"
#include "quorvane/encoding/json.hpp"
#include "quorvane/exchange/export.hpp"
#include "quorvane/exchange/import.hpp"
#include "test_support.hpp"

namespace qv {
namespace {

using test::expectErr;

// "type:name=value" for each field, in order: compact to compare.
std::vector<std::string> fieldList(const VaultItem& item) {
  std::vector<std::string> out;
  // The same layout as the JSON key order is not assumed; the list follows item.fields, so
  // expectations also fix the order of the fields.
  for (const Field& f : item.fields) out.push_back(f.type + ":" + f.name + "=" + f.value);
  return out;
}

// Taking the entries by value lets a test pass a braced list, or move one in, while writeZip gets
// a named vector.
Bytes zipOf(std::vector<ZipEntry> entries) {
  Bytes zip = writeZip(entries);
  return zip;
}

Bytes onePux(const std::string& data) {
  // An archive is refused unless both entries are there, so this helper supplies sound attributes
  // and leaves the data as the one thing a test varies.
  return zipOf({{"export.attributes", R"({"version":3,"description":"1Password Unencrypted Export","createdAt":1700000000})"},
                {"export.data", data}});
}

// ---- 1pux ----

constexpr const char* kOnePuxData = R"({
  "accounts": [{
    "attrs": {"accountName": "Family", "name": "Jo Doe", "email": "jo@example.com"},
    "vaults": [{
      "attrs": {"uuid": "v1", "name": "Private", "type": "P"},
      "items": [
        {"item": {
          "uuid": "i1", "trashed": true,
          "overview": {"title": "Mail", "url": "https://mail.example.com", "tags": ["work", "mail"]},
          "details": {
            "notesPlain": "remember me",
            "loginFields": [
              {"value": "jo", "id": "login", "name": "login", "fieldType": "T", "designation": "username"},
              {"value": "s3cret", "id": "pw", "name": "pw", "fieldType": "P", "designation": "password"},
              {"value": "Sign in", "id": "btn", "name": "submit", "fieldType": "I"},
              {"value": "✓", "id": "remember", "name": "remember", "fieldType": "C"},
              {"value": "filled", "id": "x;opid=__3", "name": "x", "fieldType": "T"},
              {"value": "", "id": "empty", "name": "empty", "fieldType": "T"},
              {"value": "jo@example.com", "id": "mail", "name": "Mail address", "fieldType": "E"},
              {"value": "https://example.com/2", "id": "site", "name": "", "fieldType": "U"},
              {"value": "blue", "id": "colour", "fieldType": "T"}
            ],
            "sections": [
              {"title": "Extra", "fields": [
                {"title": "PIN", "id": "s1", "value": {"concealed": "1234"}},
                {"title": "", "id": "s2", "value": {"string": "by id"}},
                {"title": "Backup mail", "id": "s3", "value": {"email": {"email_address": "b@example.com", "provider": null}}},
                {"title": "Phone", "id": "s4", "value": {"phone": "+1 555"}},
                {"title": "Expiry", "id": "s5", "value": {"monthYear": 202612}},
                {"title": "Born", "id": "s6", "value": {"date": 1700000000}},
                {"title": "Card", "id": "s7", "value": {"creditCardNumber": "4111111111111111"}},
                {"title": "Home", "id": "s8", "value": {"address": {"city": "Springfield"}}},
                {"title": "Both", "id": "s9", "value": {"url": "https://u.example", "concealed": "first wins"}}
              ]},
              {"title": "OTP", "fields": [
                {"title": "otp address", "id": "t1", "value": {"totp": "otpauth://totp/Mail:jo?secret=JBFHX9CSUMMI2IFV&issuer=Mail"}},
                {"title": "otp no secret", "id": "t2", "value": {"totp": "otpauth://totp/Mail:jo?issuer=Mail"}},
                {"title": "otp bare", "id": "t3", "value": {"totp": "GEZDGNBVGY3TQOJQ"}},
                {"title": "otp junk", "id": "t4", "value": {"totp": "not a secret"}}
              ]}
            ]
          }
        }},
        {"item": {"uuid": "i2", "overview": {"title": "Scan.pdf"},
                  "details": {"documentAttributes": {"fileName": "Scan.pdf"}, "loginFields": []}}},
        {"item": {"uuid": "i3", "overview": {"title": "Doc with login"},
                  "details": {"documentAttributes": {"fileName": "a.pdf"},
                              "loginFields": [{"value": "u", "designation": "username"}]}}},
        {"file": {"name": "attachment.bin"}},
        {"item": {"uuid": "i4", "trashed": false, "overview": {"title": "Bare"}, "details": {}}}
      ]
    }]
  }]
})";

TEST(Import1Pux, ReadsLoginAndSectionFieldsTagsAndSkipsDocuments) {
  std::vector<VaultItem> items = as1Pux(onePux(kOnePuxData));
  // The vault lists five entries. The document without login fields and the bare file entry give
  // no item, while the document that has a login is kept, which leaves three.
  ASSERT_EQ(items.size(), 3u);

  const VaultItem& mail = items[0];
  EXPECT_EQ(mail.name, "Mail");
  // The order is account, vault, the item's own tags, then "trashed" if the flag is set. The
  // account tag comes from the "name" attribute, "Jo Doe", and not from "accountName", "Family".
  EXPECT_EQ(mail.tags, (std::vector<std::string>{"Jo Doe", "Private", "work", "mail", "trashed"}));
  // Login fields designated as user name or password fill the leading fields. Buttons (type I),
  // checkboxes (type C), ids containing ";opid=" and empty values are dropped. A field with no
  // name or title is called by its id, as with "site" and "s2". A value of a kind without a
  // mapping, such as the address, is kept as JSON text. Where a value has both a url and a
  // concealed member, the concealed one is used. One-time passwords are reduced to the secret, and
  // entries without a usable one are left out.
  EXPECT_EQ(fieldList(mail), (std::vector<std::string>{
                                 "username:Username=jo",
                                 "password:Password=s3cret",
                                 "url:URL=https://mail.example.com",
                                 "note:Notes=remember me",
                                 "email:Mail address=jo@example.com",
                                 "url:site=https://example.com/2",
                                 "text:colour=blue",
                                 "text:PIN=1234",
                                 "text:s2=by id",
                                 "email:Backup mail=b@example.com",
                                 "phone:Phone=+1 555",
                                 "month:Expiry=202612",
                                 "date:Born=1700000000",
                                 "credit:Card=4111111111111111",
                                 R"(text:Home={"address":{"city":"Springfield"}})",
                                 "text:Both=first wins",
                                 "totp:otp address=JBFHX9CSUMMI2IFV",
                                 "totp:otp bare=GEZDGNBVGY3TQOJQ",
                             }));

  EXPECT_EQ(items[1].name, "Doc with login");
  // The bare item still gets its three basic fields, all empty, so that an imported login has the
  // usual places to fill in.
  EXPECT_EQ(fieldList(items[2]), (std::vector<std::string>{"username:Username=", "password:Password=", "url:URL="}));
  // A "trashed" member that is present but false must add no tag.
  EXPECT_EQ(items[2].tags, (std::vector<std::string>{"Jo Doe", "Private"}));
  EXPECT_NE(items[0].id, items[2].id);
}

TEST(Import1Pux, AnythingUnreadableIsInvalid1Pux) {
  // The cases go from the outside in: the archive itself, its two required entries, the JSON text,
  // then the types inside it. A missing "accounts" list is an error and not an empty import.
  const std::vector<std::pair<std::string, Bytes>> cases = {
      {"not a zip", stringToBytes("url,username,password\n")},
      {"empty file", {}},
      {"no export.data", zipOf({{"export.attributes", "{}"}})},
      {"no export.attributes", zipOf({{"export.data", R"({"accounts":[]})"}})},
      {"data not JSON", onePux("{\"accounts\": [")},
      {"no accounts", onePux("{}")},
      {"accounts not a list", onePux(R"({"accounts": {}})")},
      {"vault items not a list", onePux(R"({"accounts":[{"vaults":[{"items":"x"}]}]})")},
  };
  for (const auto& [label, data] : cases) {
    SCOPED_TRACE(label);
    // The message is the same whichever layer failed, so errors from the ZIP or JSON code do not
    // reach the caller in their own form.
    EXPECT_EQ(expectErr(ErrorCode::INVALID_1PUX, [&] { (void)as1Pux(data); }), "Failed to parse .1pux file.");
  }
  // A damaged archive: the central directory cut off.
  Bytes cut = onePux(kOnePuxData);
  // A ZIP file is read from its end. The closing record takes 22 bytes when it has no comment, so
  // removing 30 bytes loses that record and the last part of the directory before it.
  cut.resize(cut.size() - 30);
  expectErr(ErrorCode::INVALID_1PUX, [&] { (void)as1Pux(cut); });
}

// A source of n zero bytes, so that an archive whose entry inflates to hundreds of megabytes is built
// without holding them.
struct Zeros {
  // offset must not pass size: the space left is computed as size - offset in unsigned numbers,
  // which would wrap to a huge value.
  zip_uint64_t size;
  zip_uint64_t offset = 0;
};

// libzip drives this function with one command at a time and passes the Zeros object back as
// state. It pulls the data in pieces while the archive is being closed.
zip_int64_t zerosCallback(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* zeros = static_cast<Zeros*>(state);
  switch (cmd) {
    case ZIP_SOURCE_OPEN:
      // Starting over on each open lets the source be read more than once.
      zeros->offset = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      // Once offset has reached size this gives 0, which tells libzip that the data has ended.
      const zip_uint64_t n = std::min(len, zeros->size - zeros->offset);
      std::memset(data, 0, n);
      zeros->offset += n;
      return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_STAT: {
      auto* st = static_cast<zip_stat_t*>(data);
      zip_stat_init(st);
      st->size = zeros->size;
      // libzip looks only at the members whose bit is set in valid, so without this line the size
      // would be ignored.
      st->valid |= ZIP_STAT_SIZE;
      return sizeof(zip_stat_t);
    }
    // There is nothing to release, as the Zeros object belongs to the function that built the
    // archive.
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      // libzip asks for this set first to learn which commands it may send. The list of arguments
      // has to end with -1.
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
      return -1;
  }
}

// An archive with a small export.attributes and an export.data of `size` zero bytes.
Bytes zeroBomb(zip_uint64_t size) {
  zip_error_t error;
  zip_error_init(&error);
  // The archive is built in a growing memory buffer, so no temporary file is involved.
  zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &error);
  // Closing the archive gives up its reference to the source. The extra reference taken here keeps
  // the buffer alive, as it is read after zip_close.
  zip_source_keep(out);
  zip_t* za = zip_open_from_source(out, ZIP_TRUNCATE, &error);
  // The source refers to these bytes without copying them and they are read at zip_close, so they
  // have to live until then. The length 2 passed below leaves out the terminating zero.
  static const char kAttributes[] = "{}";
  zip_file_add(za, "export.attributes", zip_source_buffer(za, kAttributes, 2, 0), 0);
  // Only the address of this object is handed over, so it must stay in scope until zip_close has
  // pulled all the data through the callback.
  Zeros zeros{size};
  const zip_int64_t index = zip_file_add(za, "export.data", zip_source_function(za, zerosCallback, &zeros), 0);
  // Deflate shrinks a run of zeros by about a thousand to one even at level 1, the fastest
  // setting.
  zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1);
  // The entries are compressed and written in this call, not when they were added, so this is also
  // where a failing source would show.
  EXPECT_EQ(zip_close(za), 0);
  // The size of the finished archive is known only now, and it decides how large the output buffer
  // has to be.
  zip_stat_t st;
  zip_source_stat(out, &st);
  Bytes bytes(st.size);
  zip_source_open(out);
  EXPECT_EQ(zip_source_read(out, bytes.data(), bytes.size()), static_cast<zip_int64_t>(bytes.size()));
  zip_source_close(out);
  // Drops the reference taken by zip_source_keep, which frees the buffer. The bytes have been
  // copied out by then.
  zip_source_free(out);
  zip_error_fini(&error);
  return bytes;
}

TEST(Import1Pux, RefusesArchivesThatInflatePastTheCap) {
  // The data entry inflates to 44 MiB more than the cap allows.
  const Bytes bomb = zeroBomb(ONEPUX_MAX_UNCOMPRESSED + 44 * 1024 * 1024);
  // The packed file itself is small, so a refusal must come from the inflated size and not from
  // the size of the input.
  EXPECT_LT(bomb.size(), 2u * 1024 * 1024);
  EXPECT_EQ(expectErr(ErrorCode::INVALID_1PUX, [&] { (void)as1Pux(bomb); }), "Failed to parse .1pux file.");
}

TEST(ZipArchive, ReaderStopsAtItsCapWhateverTheEntriesDeclare) {
  // The contents add up to 3000 + 3000 + 1 = 6001 bytes, the figure the two caps below are chosen
  // around.
  const Bytes zip = zipOf({{"a", std::string(3000, 'x')}, {"b", std::string(3000, 'y')}, {"dir/c", "c"}});
  // The cap covers all reads from one reader together. Reading "a" uses 3000 of the 5000 and
  // leaves 2000, so "b" with its 3000 is refused although it would fit by itself.
  ZipReader reader(zip, 5000);
  EXPECT_EQ(reader.size(), 3u);
  // A name that is not found gives an empty optional, while going over the cap throws, so callers
  // can tell the two apart.
  EXPECT_FALSE(reader.read("c").has_value());  // names are compared whole, never as paths
  std::optional<SecretBytes> a = reader.read("a");
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(a->size(), 3000u);
  EXPECT_EQ(expectErr(ErrorCode::ENCODING_ERROR, [&] { (void)reader.read("b"); }),
            "ZIP archive too large when uncompressed");
  // Exactly at the cap is fine.
  ZipReader exact(zip, 6001);
  (void)exact.read("a");
  (void)exact.read("b");
  EXPECT_EQ(exact.read("dir/c")->size(), 1u);
  // The running total equals the cap exactly, which shows that the limit itself is still allowed.
  EXPECT_EQ(exact.totalRead(), 6001u);
}

TEST(ZipArchive, WriterRefusesDuplicateNamesAndWritesEmptyArchives) {
  // Entries are looked up by name, so two with the same name could not be told apart, and an empty
  // name is refused as well.
  expectErr(ErrorCode::ENCODING_ERROR, [] { (void)zipOf({{"a.csv", "1"}, {"a.csv", "2"}}); });
  expectErr(ErrorCode::ENCODING_ERROR, [] { (void)zipOf({{"", "1"}}); });
  const Bytes empty = zipOf({});
  EXPECT_EQ(ZipReader(empty, 10).size(), 0u);
}

// ---- Bitwarden ----

constexpr const char* kBitwarden = R"({
  "encrypted": false,
  "folders": [{"id": "f1", "name": "Work"}, {"id": "f2", "name": "Home"}],
  "items": [
    {"id": "a", "folderId": "f1", "type": 1, "name": "Mail", "notes": "some notes",
     "login": {"uris": [{"match": null, "uri": "https://mail.example.com"}, {"uri": "https://second.example"}],
               "username": "jo", "password": "pw", "totp": "otpauth://totp/Mail?secret=JBFHX9CSUMMI2IFV"},
     "fields": [{"name": "text", "value": "t", "type": 0}, {"name": "hidden", "value": "h", "type": 1},
                {"name": "flag", "value": "true", "type": 2}, {"name": "linked", "value": null, "type": 3}]},
    null,
    {"id": "b", "folderId": "missing", "type": 3, "name": "Visa", "notes": null,
     "card": {"cardholderName": "Jo Doe", "brand": "Visa", "number": "4111111111111111",
              "expMonth": null, "expYear": "2027", "code": "123"}},
    {"id": "c", "folderId": null, "type": 3, "name": "Partial card",
     "card": {"cardholderName": null, "number": "5500000000000004", "expMonth": "3", "expYear": "2026", "code": ""}},
    {"id": "d", "folderId": "f2", "type": 4, "name": "Me",
     "identity": {"title": "Dr", "firstName": "Jo", "middleName": null, "lastName": "Doe"}},
    {"id": "e", "type": 2, "name": "Note only", "notes": "secure note", "secureNote": {"type": 0}}
  ]
})";

TEST(ImportBitwarden, ReadsLoginsCardsIdentitiesFoldersAndCustomFields) {
  std::vector<VaultItem> items = asBitwarden(kBitwarden, "bitwarden_export.json");
  // The list has six entries. The null one is passed over without failing the import, which leaves
  // five.
  ASSERT_EQ(items.size(), 5u);

  EXPECT_EQ(items[0].name, "Mail");
  // The file name without its suffix comes first as a tag and the folder's name follows, found by
  // matching folderId against the folders list.
  EXPECT_EQ(items[0].tags, (std::vector<std::string>{"bitwarden_export", "Work"}));
  // Only the first of the two addresses is imported. Custom fields are typed by number: 0 and 2
  // give text, 1 gives a password and 3 a url. The linked field has a null value and is kept with
  // an empty one.
  EXPECT_EQ(fieldList(items[0]), (std::vector<std::string>{
                                     "username:Username=jo",
                                     "password:Password=pw",
                                     "url:URL=https://mail.example.com",
                                     "note:Notes=some notes",
                                     "totp:One-Time Password=JBFHX9CSUMMI2IFV",
                                     "text:text=t",
                                     "password:hidden=h",
                                     "text:flag=true",
                                     "url:linked=",
                                 }));

  // The folder id "missing" matches no folder, so the item just gets no folder tag.
  EXPECT_EQ(items[1].tags, (std::vector<std::string>{"bitwarden_export"}));
  // The expiry is put together as year and month. The month is null here, so January stands in and
  // "2027" becomes "2027-01".
  EXPECT_EQ(fieldList(items[1]), (std::vector<std::string>{
                                     "credit:Card Number=4111111111111111",
                                     "text:Card Owner=Jo Doe",
                                     "month:Valid Until=2027-01",
                                     "pin:CVC=123",
                                 }));
  // A one-digit month is padded, turning "3" of "2026" into "2026-03". The null owner and the
  // empty code give no fields.
  EXPECT_EQ(fieldList(items[2]), (std::vector<std::string>{
                                     "credit:Card Number=5500000000000004",
                                     "month:Valid Until=2026-03",
                                 }));

  EXPECT_EQ(items[3].tags, (std::vector<std::string>{"bitwarden_export", "Home"}));
  // Identity members keep their JSON names as field names, and the null middleName is left out.
  EXPECT_EQ(fieldList(items[3]),
            (std::vector<std::string>{"text:title=Dr", "text:firstName=Jo", "text:lastName=Doe"}));

  EXPECT_EQ(fieldList(items[4]), (std::vector<std::string>{"note:Notes=secure note"}));
}

TEST(ImportBitwarden, OnlyTheFirstJsonSuffixLeavesTheFileNameTag) {
  const char* text = R"({"items": [{"name": "x"}]})";
  // One suffix is removed, so "a.json.json" gives the tag "a.json". The name ".json" leaves
  // nothing, and then no tag is added instead of an empty one.
  EXPECT_EQ(asBitwarden(text, "a.json.json")[0].tags, (std::vector<std::string>{"a.json"}));
  EXPECT_TRUE(asBitwarden(text, ".json")[0].tags.empty());
  EXPECT_TRUE(asBitwarden(R"({"items": []})", "x.json").empty());
}

TEST(ImportBitwarden, MalformedFilesAreInvalidBitwarden) {
  // The damage sits at different depths: no JSON at all, the wrong top-level type, a missing or
  // wrong "items", and wrong types within an item. An empty items list, by contrast, is a valid
  // file, as the test above shows.
  for (const char* text : {"", "not json", "[]", "{}", R"({"items": 5})", R"({"items": [1]})",
                           R"({"items": [{"login": "x"}]})", R"({"items": [{"name": "x", "fields": {}}]})",
                           R"({"items": [{"name": {"a": 1}}]})"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(expectErr(ErrorCode::INVALID_BITWARDEN, [&] { (void)asBitwarden(text, "f.json"); }),
              "Failed to parse Bitwarden .json file.");
  }
}

// ---- This client's encrypted export ----

std::vector<VaultItem> sampleItems() {
  // The quote and comma in the password and the line break in the note below need escaping
  // somewhere on the way, so a round trip without loss is worth checking with them.
  VaultItem login = createVaultItem("Login", {Field(FieldType::Username, "Username", "jo"),
                                               Field(FieldType::Password, "Password", "pa\"ss,word")},
                                    {"work", "mail"});
  // These members are set away from what a new item has, so that the comparison after the round
  // trip would notice if one were dropped.
  login.updated = Timestamp(1700000000000);
  login.updatedBy = "id-alice";
  login.expiresAfter = 30;
  AttachmentInfo attachment;
  attachment.id = "att-1";
  attachment.name = "scan.pdf";
  login.attachments.push_back(attachment);
  VaultItem note = createVaultItem("Note", {Field(FieldType::Note, "Note", "line 1\nline 2")});
  return {login, note};
}

TEST(ImportPBES2, ExportOpensWithTheSamePasswordKeepingIdsButNoAttachments) {
  const std::vector<VaultItem> items = sampleItems();
  // asPBES2Container has two forms: given items it returns the encrypted text, given a text it
  // returns the items. The lowered iteration count keeps the key derivation quick.
  const std::string text = asPBES2Container(items, "backup pw", test::kFastIterations);
  EXPECT_EQ(items[0].attachments.size(), 1u);  // the caller's items keep theirs

  std::vector<VaultItem> back = asPBES2Container(text, "backup pw");
  ASSERT_EQ(back.size(), items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    EXPECT_TRUE(back[i].attachments.empty());
    // The comparison covers the complete JSON of the item, ids and dates included. The attachments
    // are cleared in a copy, as they are the one part the export leaves out.
    VaultItem expected = clone(items[i]);
    expected.attachments.clear();
    EXPECT_EQ(back[i].toJSON(), expected.toJSON());
  }

  // A wrong password and an empty one give the same code, so a caller needs one branch for both.
  expectErr(ErrorCode::DECRYPTION_FAILED, [&] { (void)asPBES2Container(text, "wrong"); });
  expectErr(ErrorCode::DECRYPTION_FAILED, [&] { (void)asPBES2Container(text, ""); });
}

TEST(ImportPBES2, ReadsItemsStoredAsJsonTextByEarlierVersions) {
  const std::vector<VaultItem> items = sampleItems();
  Json list = Json::array();
  // toJSON returns text, so wrapping it in Json stores a string in the list and not an object.
  // That is the older layout which the reader has to unpack once more.
  for (const VaultItem& item : items) list.push_back(Json(item.toJSON()));
  Json plaintext = Json::object();
  plaintext["items"] = std::move(list);
  PBES2Container container = PBES2Container::withIterations(test::kFastIterations);
  container.unlock(std::string_view("pw"));
  container.setData(asBytes(marshal(plaintext)));

  std::vector<VaultItem> back = asPBES2Container(container.toJSON(), "pw");
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].id, items[0].id);
  EXPECT_EQ(back[1].fields, items[1].fields);
}

TEST(ImportPBES2, DamagedContainersFailWithACode) {
  const std::string good = asPBES2Container(sampleItems(), "pw", test::kFastIterations);
  Json raw = unmarshal(good);
  Bytes data = base64ToBytes(raw["encryptedData"].asString());
  // One changed bit in the ciphertext is enough. The password is right, yet the code is the same
  // as for a wrong one, since decryption cannot tell the two causes apart.
  data[0] ^= 1;
  raw["encryptedData"] = Json(bytesToBase64(data));
  expectErr(ErrorCode::DECRYPTION_FAILED, [&] { (void)asPBES2Container(marshal(raw), "pw"); });

  // A container without data has nothing to open.
  expectErr(ErrorCode::DECRYPTION_FAILED, [] { (void)asPBES2Container("{}", "pw"); });
  // The iteration count is refused while the container is being read, so this is an encoding error
  // and no long key derivation is started.
  expectErr(ErrorCode::ENCODING_ERROR, [] { (void)asPBES2Container(R"({"keyParams": {"iterations": 10000000}})", "pw"); });
  expectErr(ErrorCode::ENCODING_ERROR, [] { (void)asPBES2Container("not json", "pw"); });
}

// Shared by the tests for both encrypted formats. The text tells the user that the password
// worked, so trying another would not help.
constexpr const char* kDamagedContent =
    "The password is correct, but the file's content is damaged and cannot be read.";

// Opened with the right password, the content decides the failure: never a wrong password.
TEST(ImportPBES2, AContainerThatOpensSaysWhatIsWrongWithItsContent) {
  Json newer = sampleItems()[0].toRaw();
  newer["version"] = Json("99.0.0");
  Json newerExport = Json::object();
  newerExport["items"] = Json::array();
  newerExport["items"].push_back(std::move(newer));
  Json newerField = sampleItems()[0].toRaw();
  // Here the item itself has a current version and one field inside it a newer one, so the check
  // has to reach down to the fields.
  newerField["fields"].asArray()[0]["version"] = Json("99.0.0");
  Json newerFieldExport = Json::object();
  newerFieldExport["items"] = Json::array();
  newerFieldExport["items"].push_back(std::move(newerField));

  // Content of a newer version gets its own code, as updating the program can help there, while
  // damaged content cannot be read by any version.
  const std::vector<std::pair<std::string, ErrorCode>> cases = {
      {marshal(newerExport), ErrorCode::UNSUPPORTED_VERSION},
      {marshal(newerFieldExport), ErrorCode::UNSUPPORTED_VERSION},
      {"not json", ErrorCode::ENCODING_ERROR},
      {"{}", ErrorCode::ENCODING_ERROR},
      {R"({"items": 3})", ErrorCode::ENCODING_ERROR},
      {R"({"items": ["{oops"]})", ErrorCode::ENCODING_ERROR},
      {R"({"items": [{"id": "x", "fields": 3}]})", ErrorCode::ENCODING_ERROR},
      {R"({"items": [7]})", ErrorCode::ENCODING_ERROR},
  };
  // One unlocked container serves all the cases: the key is derived once and setData replaces the
  // content each time.
  PBES2Container container = PBES2Container::withIterations(test::kFastIterations);
  container.unlock(std::string_view("pw"));
  for (const auto& [plaintext, code] : cases) {
    // The first two texts are whole items, so the trace is cut to 60 characters.
    SCOPED_TRACE(plaintext.substr(0, 60));
    container.setData(asBytes(plaintext));
    const std::string text = container.toJSON();
    const std::string message = expectErr(code, [&] { (void)asPBES2Container(text, "pw"); });
    if (code == ErrorCode::ENCODING_ERROR) {
      EXPECT_EQ(message, kDamagedContent);
    }
    // Through the dispatcher as the import reaches it.
    expectErr(code, [&] { (void)importFile({"backup.pbes2", text}, ImportFormat::PBES2, "pw"); });
  }
}

// ---- The earlier product's backup ----

struct LegacyOptions {
  // Sizes are in bits. Tests set members by name, and C++ requires such initializers to follow the
  // order of declaration, so moving a member here can break those calls.
  std::int64_t keySize = 256;
  std::int64_t iterations = 1000;
  std::int64_t tagSize = 64;
  // This is only the label written to the file. The data is encrypted with AES-CCM whatever it
  // says.
  std::string mode = "ccm";
  bool version = true;
};

// A backup as the earlier product wrote it: PBKDF2-SHA-256, AES-CCM, standard base64 members.
Json legacyContainer(const std::string& plaintext, const std::string& password, LegacyOptions options = {}) {
  CryptoProvider& crypto = getCryptoProvider();
  // Salt, iv and additional data are random, so two calls with the same arguments give different
  // texts.
  PBKDF2Params keyParams(options.iterations, crypto.randomBytes(8));
  keyParams.keySize = options.keySize;
  SecretBytes key = crypto.deriveKey(asBytes(password), keyParams);
  AESEncryptionParams params;
  params.algorithm = "AES-CCM";
  params.tagSize = options.tagSize;
  params.keySize = options.keySize;
  params.iv = crypto.randomBytes(16);
  // The additional data is not encrypted but is covered by the authentication tag, so it has to be
  // stored in the file for the backup to open.
  params.additionalData = crypto.randomBytes(5);
  Bytes ct = crypto.encrypt(key, asBytes(plaintext), params);
  Json raw = Json::object();
  raw["iv"] = Json(bytesToBase64(params.iv, false));
  // Leaving the member out lets a test show that a backup without a version is still accepted.
  if (options.version) raw["version"] = Json(1);
  raw["iter"] = Json(static_cast<double>(options.iterations));
  raw["keySize"] = Json(static_cast<double>(options.keySize));
  raw["ts"] = Json(static_cast<double>(options.tagSize));
  raw["mode"] = Json(options.mode);
  raw["adata"] = Json(bytesToBase64(params.additionalData, false));
  raw["cipher"] = Json("aes");
  raw["salt"] = Json(bytesToBase64(keyParams.salt, false));
  raw["ct"] = Json(bytesToBase64(ct, false));
  return raw;
}

constexpr const char* kLegacyRecords = R"([
  {"name": "Bank", "fields": [{"name": "User", "value": "jo", "type": "username"},
                              {"name": "Secret", "value": "pw", "masked": true},
                              {"name": "Email", "value": "jo@example.com"}],
   "tags": ["money", "home"], "category": "ignored", "updated": "2015-06-01T10:00:00.000Z", "removed": false},
  {"name": "Wifi", "fields": [], "category": "Network", "updated": "2016-01-02T03:04:05.000Z"},
  {"name": "Plain", "fields": []},
  {"name": "Gone", "fields": [], "removed": true},
  {"fields": [{"name": "note", "value": "x"}]}
])";

TEST(ImportLegacy, OpensAndMapsRecords) {
  const std::string text = marshal(legacyContainer(kLegacyRecords, "old pw"));
  std::vector<VaultItem> items = asVendrelLegacy(text, "old pw");
  // The record marked as removed is left out of the five, and one with "removed" set to false is
  // kept.
  ASSERT_EQ(items.size(), 4u);

  EXPECT_EQ(items[0].name, "Bank");
  // A stated type is used as it is. Without one, "masked" makes the field a password, and
  // otherwise the type is guessed, as for the email address.
  EXPECT_EQ(fieldList(items[0]), (std::vector<std::string>{"username:User=jo", "password:Secret=pw",
                                                           "email:Email=jo@example.com"}));
  // When a record has tags its category is ignored. The Wifi record below has none, so its
  // category "Network" becomes the tag.
  EXPECT_EQ(items[0].tags, (std::vector<std::string>{"money", "home"}));
  // The time of the last change is taken over from the backup, but nobody is recorded as having
  // made it.
  EXPECT_EQ(items[0].updated.toISOString(), "2015-06-01T10:00:00.000Z");
  EXPECT_EQ(items[0].updatedBy, "");
  EXPECT_FALSE(items[0].id.empty());

  EXPECT_EQ(items[1].tags, (std::vector<std::string>{"Network"}));
  EXPECT_TRUE(items[2].tags.empty());
  // The last record has no name member, so a fixed one is put in its place.
  EXPECT_EQ(items[3].name, "Unnamed");
  EXPECT_EQ(fieldList(items[3]), (std::vector<std::string>{"note:note=x"}));
  EXPECT_NE(items[0].id, items[1].id);

  // Another import of the same file gives new ids.
  EXPECT_NE(asVendrelLegacy(text, "old pw")[0].id, items[0].id);
}

TEST(ImportLegacy, WhatDoesNotOpenFailsLikeAWrongPassword) {
  const std::string records = R"([{"name": "a"}])";
  // A longer tag and a missing version are both fine, so the failures below are not caused by
  // these options.
  EXPECT_EQ(asVendrelLegacy(marshal(legacyContainer(records, "pw", {.tagSize = 128, .version = false})), "pw").size(),
            1u);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"wrong password", marshal(legacyContainer(records, "pw"))},
      // Correctly made with a 128-bit key: the key rules refuse it before any work.
      {"128-bit key", marshal(legacyContainer(records, "pw", {.keySize = 128}))},
      {"192-bit key", marshal(legacyContainer(records, "pw", {.keySize = 192}))},
  };
  for (const auto& [label, text] : cases) {
    SCOPED_TRACE(label);
    // The label also picks the password: the first case uses a wrong one, while the other two use
    // the right one and must fail because of their key size.
    expectErr(ErrorCode::DECRYPTION_FAILED, [&] { (void)asVendrelLegacy(text, label == "wrong password" ? "nope" : "pw"); });
  }
  // Ten million iterations pass detection but not the key rules (refused without deriving anything).
  Json slow = legacyContainer(records, "pw");
  // Ten million is the highest count that detection lets through; one more is refused as malformed
  // in the next test. Changing the member after encrypting is enough, as the file is refused
  // before the key is needed.
  slow["iter"] = Json(10000000.0);
  EXPECT_TRUE(validateLegacyContainer(slow));
  expectErr(ErrorCode::DECRYPTION_FAILED, [&] { (void)asVendrelLegacy(marshal(slow), "pw"); });
  // OCB2 backups are recognised but read as CCM, which their ciphertext is not.
  Json ocb2 = legacyContainer(records, "pw");
  ocb2["mode"] = Json("ocb2");
  ocb2["ct"] = Json(bytesToBase64(getCryptoProvider().randomBytes(40), false));
  EXPECT_TRUE(validateLegacyContainer(ocb2));
  expectErr(ErrorCode::DECRYPTION_FAILED, [&] { (void)asVendrelLegacy(marshal(ocb2), "pw"); });
  // Opened with the right password: the content is damaged, or a field is of a newer version.
  for (const char* plaintext : {"{}", "[3]", R"([{"name": "a", "fields": [{"name": 5}]}])"}) {
    SCOPED_TRACE(plaintext);
    EXPECT_EQ(expectErr(ErrorCode::ENCODING_ERROR,
                        [&] { (void)asVendrelLegacy(marshal(legacyContainer(plaintext, "pw")), "pw"); }),
              kDamagedContent);
  }
  expectErr(ErrorCode::UNSUPPORTED_VERSION, [] {
    (void)asVendrelLegacy(
        marshal(legacyContainer(
            R"([{"name": "a", "fields": [{"name": "f", "value": "v", "version": "99.0.0"}]}])", "pw")),
        "pw");
  });
}

TEST(ImportLegacy, MalformedContainersAreEncodingErrors) {
  // An empty list is valid content, so each failure below comes from the one member that was
  // changed.
  const Json good = legacyContainer("[]", "pw");
  EXPECT_TRUE(validateLegacyContainer(good));
  // Each entry breaks one rule, by a wrong type, an unknown name or a number out of range. A
  // single base64 character such as "a" carries just 6 bits and cannot make a byte. The iteration
  // count is tried on both sides, at 0 and at one above ten million.
  const std::vector<std::pair<std::string, Json>> changes = {
      {"version", Json(2)},      {"keySize", Json(100)},        {"iter", Json(10000001.0)},
      {"iter", Json(0)},         {"iter", Json("1000")},        {"salt", Json("not base64!")},
      {"cipher", Json("des")},   {"mode", Json("gcm")},         {"iv", Json(5)},
      {"ct", Json("a")},         {"adata", Json(nullptr)},      {"ts", Json(32)},
  };
  for (const auto& [member, value] : changes) {
    SCOPED_TRACE(member + " = " + marshal(value));
    // A fresh copy for each case keeps the changes from adding up.
    Json bad = good;
    bad[member] = value;
    EXPECT_FALSE(validateLegacyContainer(bad));
    expectErr(ErrorCode::ENCODING_ERROR, [&] { (void)parseLegacyContainer(bad); });
    expectErr(ErrorCode::ENCODING_ERROR, [&] { (void)asVendrelLegacy(marshal(bad), "pw"); });
  }
  // "version" is not in this list because it may be absent, although a wrong value for it is
  // refused above.
  for (const char* member : {"keySize", "iter", "salt", "cipher", "mode", "iv", "ct", "adata", "ts"}) {
    SCOPED_TRACE(std::string("without ") + member);
    Json bad = good;
    bad.asObject().erase(member);
    EXPECT_FALSE(validateLegacyContainer(bad));
  }
  EXPECT_FALSE(validateLegacyContainer(Json::array()));
  expectErr(ErrorCode::ENCODING_ERROR, [] { (void)asVendrelLegacy("not json", "pw"); });
}

TEST(ImportLegacy, MapsOntoAPasswordBasedContainer) {
  // 1234 and 96 differ from the helper's defaults of 1000 and 64, so a mapping that ignored the
  // file's values would be caught.
  const Json raw = legacyContainer("[]", "pw", {.iterations = 1234, .tagSize = 96});
  PBES2Container container = parseLegacyContainer(raw);
  // The file names cipher and mode separately, "aes" and "ccm", and the container holds them as
  // one algorithm name.
  EXPECT_EQ(container.encryptionParams.algorithm, "AES-CCM");
  EXPECT_EQ(container.encryptionParams.tagSize, 96);
  EXPECT_EQ(container.encryptionParams.keySize, 256);
  EXPECT_EQ(container.encryptionParams.iv, base64ToBytes(raw.find("iv")->asString()));
  EXPECT_EQ(container.encryptionParams.additionalData, base64ToBytes(raw.find("adata")->asString()));
  // The file does not name a hash, so the mapping has to supply the one the old backups were made
  // with.
  EXPECT_EQ(container.keyParams.hash, "SHA-256");
  EXPECT_EQ(container.keyParams.iterations, 1234);
  EXPECT_EQ(container.keyParams.salt, base64ToBytes(raw.find("salt")->asString()));
  // The ciphertext is carried over as it is. No password is given here, so the mapping works
  // without decrypting anything.
  EXPECT_EQ(container.encryptedData, base64ToBytes(raw.find("ct")->asString()));
}

}  // namespace
}  // namespace qv
