/*
 * Checks the table of field definitions and the Field objects that look themselves up in it by
 * type text. The definitions supply labels, actions and patterns, and type guessing then has to
 * agree with what those patterns accept. Reading a raw field without a type depends on that guess,
 * while formatting and transforming depend on the type it ends up with. Most tests loop over a
 * table of rows and print the inputs on failure, so one bad row is named and the rest still run.
 * The translation hook is state shared across tests and has to be put back after use.
 */
#include "quorvane/model/field.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorvane/encoding/error.hpp"
#include "quorvane/encoding/json.hpp"
#include "quorvane/encoding/translate.hpp"
#include "test_support.hpp"

namespace qv {
namespace {

using qv::test::expectErr;
using qv::test::memberNames;


// The whole list is compared at once, so a type that is added, removed, renamed or moved shows up
// here.
TEST(FieldDefs, KeyOrderAndTextFallback) {
  std::vector<std::string> keys;
  for (const auto& def : FIELD_DEFS()) keys.emplace_back(def.typeText());
  EXPECT_EQ(keys, (std::vector<std::string>{"username", "password", "email", "url", "date", "month", "credit",
                                            "phone", "pin", "text", "note", "totp"}));
  // Unknown and empty type texts resolve to the Text definition instead of failing, which lets
  // callers use the result without a check.
  EXPECT_EQ(fieldDef("no-such-type").type, FieldType::Text);
  EXPECT_EQ(fieldDef("").type, FieldType::Text);
  EXPECT_EQ(fieldDef("credit").icon, "credit");
  EXPECT_TRUE(fieldDef(FieldType::Password).mask);
  EXPECT_TRUE(fieldDef(FieldType::Password).multiline);
  // Asserted, not just expected, because the next line indexes actions[0] and an empty list would
  // be read out of bounds.
  ASSERT_EQ(fieldDef(FieldType::Url).actions.size(), 1u);
  EXPECT_EQ(fieldDef(FieldType::Url).actions[0].label, "Open");
}

TEST(FieldDefs, LabelsGoThroughTranslation) {
  setTranslationHook([](std::string_view s) { return "<" + std::string(s) + ">"; });
  EXPECT_EQ(fieldDef(FieldType::Email).name(), "<Email Address>");
  // The hook outlives this test, so leaving it set would put angle brackets around labels compared
  // later in the same process. The check above is an EXPECT, so a mismatch there still reaches
  // this reset.
  setTranslationHook({});
  EXPECT_EQ(fieldDef(FieldType::Note).name(), "Richtext / Markdown");
}

struct PatternCase {
  FieldType type;
  bool matchPattern;  // false: the editor's `pattern`
  std::string value;
  bool expected;
};

TEST(FieldDefs, PatternsHoldTheirMeaning) {
  // Rows sit on both sides of each limit. For url, "(a.cd" passes because "(a" gives two run
  // characters, while "a-b.cd" fails because "-" ends the run and leaves only "b".
  // "john.smithsonian" fails because eight letters stop in the middle of an eleven-letter word.
  // "2024-02-30" passes as a date since the pattern checks digit ranges, not the calendar.
  const std::vector<PatternCase> cases = {
      // email: local part of word characters, "-" and "."; two or more labels; last label 2 to 8 long
      {FieldType::Email, true, "jane.doe-1_x@mail.example.org", true},
      {FieldType::Email, true, "a@b.cd", true},
      {FieldType::Email, true, "a@b.abcdefgh", true},
      {FieldType::Email, true, "a@b.abcdefghi", false},
      {FieldType::Email, true, "a@b.c", false},
      {FieldType::Email, true, "a@localhost", false},
      {FieldType::Email, true, "@b.cd", false},
      {FieldType::Email, true, "a+b@c.de", false},
      {FieldType::Email, true, "a@b..cd", false},
      {FieldType::Email, true, "a@b.cd ", false},
      {FieldType::Email, true, "a@b@c.de", false},
      {FieldType::Email, true, "a@b.c-_", true},
      {FieldType::Email, false, "anything@", true},
      {FieldType::Email, false, "no at sign", false},
      // url: somewhere 2+ run characters, ".", 2 to 8 letters ending at a word boundary
      {FieldType::Url, true, "https://www.example.com/path?q=1", true},
      {FieldType::Url, true, "john.doe", true},
      {FieldType::Url, true, "JOHN.DOE", true},
      {FieldType::Url, true, "john.smithsonian", false},
      {FieldType::Url, true, "x.com", false},
      {FieldType::Url, true, "see ab.cd!", true},
      {FieldType::Url, true, "ab.cd1", false},
      {FieldType::Url, true, "ab.cd_", false},
      {FieldType::Url, true, "ab.c", false},
      {FieldType::Url, true, "a-b.cd", false},
      {FieldType::Url, true, "(a.cd", true},
      {FieldType::Url, true, "ab.cd\xC3\xA9", true},
      {FieldType::Url, true, "ab.toolongname x.y", false},
      {FieldType::Url, true, "1.5 kg", false},
      // date: whole YYYY-MM-DD, month 01-12, day 01-31
      {FieldType::Date, true, "2024-02-30", true},
      {FieldType::Date, true, "2024-12-31", true},
      {FieldType::Date, true, "2024-13-01", false},
      {FieldType::Date, true, "2024-00-10", false},
      {FieldType::Date, true, "2024-01-32", false},
      {FieldType::Date, true, "2024-01-00", false},
      {FieldType::Date, true, "2024-1-01", false},
      {FieldType::Date, false, "2024-01-01x", false},
      {FieldType::Date, false, " 2024-01-01", false},
      // month: whole YYYY-MM
      {FieldType::Month, true, "2024-10", true},
      {FieldType::Month, true, "2024-13", false},
      {FieldType::Month, false, "2024-10-01", false},
      // credit: sixteen digits at the start
      {FieldType::Credit, true, "4111111111111111", true},
      {FieldType::Credit, true, "4111111111111111 rest", true},
      {FieldType::Credit, true, "411111111111111", false},
      {FieldType::Credit, true, "4111 1111 1111 1111", false},
      // phone and pin: a digit somewhere
      {FieldType::Phone, true, "call 5", true},
      {FieldType::Phone, true, "none", false},
      {FieldType::Pin, true, "0", true},
      // totp: whole blocks of eight characters of A-Z, 2-7, "=", either case
      {FieldType::Totp, true, "JBSWY3DPEHPK3PXP", true},
      {FieldType::Totp, true, "jbswy3dpehpk3pxp", true},
      {FieldType::Totp, true, "JBSWY3D=", true},
      {FieldType::Totp, true, "JBSWY3DPE", false},
      {FieldType::Totp, true, "JBSWY3D1", false},
      {FieldType::Totp, true, "", false},
      // matches anything
      {FieldType::Text, true, "", true},
      {FieldType::Note, true, "a\nb\nc", true},
      {FieldType::Username, false, "x", true},
  };
  for (const auto& c : cases) {
    const FieldDef& def = fieldDef(c.type);
    const FieldPattern& p = c.matchPattern ? def.matchPattern : def.pattern;
    EXPECT_EQ(p.test(c.value), c.expected) << def.typeText() << (c.matchPattern ? " matchPattern " : " pattern ")
                                           << '"' << c.value << '"';
  }
}

struct GuessCase {
  std::string name;
  std::string value;
  bool masked;
  FieldType expected;
};

// The rows fix an order of precedence. Masked wins over everything, so "Phone" with "1" becomes
// Password. Next comes the name, where "Email Password" gives Password, not Email. The value
// decides only when the name says nothing: "2024-13" is no valid month but contains digits, so it
// ends as Phone, and "hunter2" does so through its final 2. A base32 value is not taken for Totp:
// with a 3 in it the guess is Phone, with letters alone it is Text.
TEST(GuessFieldType, NameThenValueThenText) {
  const std::vector<GuessCase> cases = {
      {"Phone Number", "", false, FieldType::Phone},
      {"Last Update", "", false, FieldType::Date},
      {"Email Password", "", false, FieldType::Password},
      {"USERNAME", "x", false, FieldType::Username},
      {"Notes", "", false, FieldType::Note},
      {"My TOTP", "", false, FieldType::Totp},
      {"E-Mail", "jane@example.com", false, FieldType::Email},
      {"anything", "whatever", true, FieldType::Password},
      {"Phone", "1", true, FieldType::Password},
      {"", "john.doe", false, FieldType::Url},
      {"", "john.smithsonian", false, FieldType::Text},
      {"", "abc1", false, FieldType::Phone},
      {"", "2024-02-30", false, FieldType::Date},
      {"", "2024-13", false, FieldType::Phone},
      {"", "2024-12", false, FieldType::Month},
      {"", "hello", false, FieldType::Text},
      {"", "4111111111111111", false, FieldType::Credit},
      {"", "", false, FieldType::Text},
      {"", "JBSWY3DPEHPK3PXP", false, FieldType::Phone},
      {"", "ABCDEFGHIJKLMNOP", false, FieldType::Text},
      {"Secret", "hunter2", false, FieldType::Phone},
  };
  for (const auto& c : cases)
    EXPECT_EQ(guessFieldType(c.name, c.value, c.masked), c.expected)
        << '"' << c.name << "\" / \"" << c.value << '"' << (c.masked ? " masked" : "");
}

struct FormatCase {
  // Text and not a FieldType, so that rows can also carry a type the table doesn't know, such as
  // "custom-type".
  std::string type;
  std::string value;
  bool masked;
  std::string expected;
};

TEST(Field, Format) {
  const std::string b = "\xE2\x80\xA2";
  // The bullet takes three bytes in UTF-8, so the string constructor that repeats a single char
  // can't build these runs.
  auto bullets = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += b;
    return s;
  };
  // Masked credit numbers are cut into groups of four and the last group stays readable: fifteen
  // digits leave "444", five leave "5", and four form one group that is shown whole. Password
  // masking counts characters, not bytes, so the five bytes before "\r" become three bullets, and
  // line breaks are kept. A note shows its first line only, which is empty when the value starts
  // with a newline. Dates that don't exist or can't be parsed come back unchanged.
  const std::vector<FormatCase> cases = {
      {"credit", "4111222233334444", true, bullets(4) + " " + bullets(4) + " " + bullets(4) + " 4444"},
      {"credit", "411122223333444", true, bullets(4) + " " + bullets(4) + " " + bullets(4) + " 444"},
      {"credit", "4111222233334444", false, "4111 2222 3333 4444"},
      {"credit", "1234", true, "1234"},
      {"credit", "12345", true, bullets(4) + " 5"},
      {"credit", "", true, ""},
      {"password", "ab\ncd", true, bullets(2) + "\n" + bullets(2)},
      {"password", "\xC3\xA9t\xC3\xA9\r\xE2\x80\xA8x", true, bullets(3) + "\r\xE2\x80\xA8" + bullets(1)},
      {"password", "secret", false, "secret"},
      {"pin", "1234", true, bullets(4)},
      {"note", "\nsecond line", false, ""},
      {"note", "first\nsecond", true, "first"},
      {"text", "plain", true, "plain"},
      {"custom-type", "as text", true, "as text"},
      {"date", "2024-02-30", false, "2024-02-30"},
      {"date", "not a date", false, "not a date"},
  };
  for (const auto& c : cases) {
    Field f;
    f.type = c.type;
    f.value = c.value;
    EXPECT_EQ(f.format(c.masked), c.expected) << c.type << " \"" << c.value << '"';
  }
  Field date(FieldType::Date, "Birthday", "2024-03-05");
  // Only the day digits are searched for, which leaves the rest of the date layout open. Neither
  // 2024 nor 03 contains "05", so they can't cause a match by accident.
  std::string shown = date.format(false);
  EXPECT_NE(shown.find("05"), std::string::npos) << shown;  // the stored day, never shifted by a time zone
}

TEST(Field, TransformGivesTheOneTimeCodeForTotp) {
  // RFC 6238 SHA-1 secret "12345678901234567890"; the 8-digit answers end in these six digits.
  Field totp(FieldType::Totp, "2FA", "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");
  // Timestamp counts milliseconds, so this is second 59, which falls in step 1 of the
  // thirty-second steps (59 / 30 rounded down). The next result begins with 0, so the code has to
  // be padded text and not a number.
  EXPECT_EQ(totp.transform(Timestamp(59'000)), "287082");
  EXPECT_EQ(totp.transform(Timestamp(1'111'111'109'000)), "081804");
  EXPECT_EQ(totp.transform(Timestamp(2'000'000'000'000)), "279037");
  Field bad(FieldType::Totp, "2FA", "not base32!");
  // A secret that can't be decoded raises an error instead of yielding a code or the raw text.
  EXPECT_THROW((void)bad.transform(), Err);
  Field pass(FieldType::Password, "Password", "pw");
  EXPECT_EQ(pass.transform(), "pw");
}

TEST(Field, UrlOpenTarget) {
  EXPECT_EQ(urlToOpen("example.com"), "https://example.com");
  EXPECT_EQ(urlToOpen("http://example.com"), "http://example.com");
  EXPECT_EQ(urlToOpen("https://example.com"), "https://example.com");
  EXPECT_EQ(urlToOpen("javascript:alert(1)"), "https://javascript:alert(1)");
}

struct RawFieldCase {
  std::string raw;
  std::string expectedType;
};

TEST(Field, ReadingRawTypes) {
  // A missing, empty or null type is filled in by guessing from name, value and masked. "Website"
  // with "plain" matches neither by name nor by value and becomes text. A type that is present
  // stands as written, even if it is unknown ("barcode") or the value doesn't suit it ("totp" with
  // "x").
  const std::vector<RawFieldCase> cases = {
      {R"({"name":"x","value":"y","masked":true})", "password"},
      {R"({"type":"","name":"Website","value":"plain"})", "text"},
      {R"({"type":"","name":"","value":"example.com"})", "url"},
      {R"({"name":"PIN","value":"1"})", "pin"},
      {R"({"type":null,"name":"","value":"2024-01-01"})", "date"},
      {R"({"name":"x","value":"y","masked":false})", "text"},
      {R"({"type":"barcode","name":"x","value":"y"})", "barcode"},
      {R"({"type":"totp","name":"","value":"x"})", "totp"},
  };
  for (const auto& c : cases) {
    auto f = fromJSON<Field>(c.raw);
    EXPECT_EQ(f.type, c.expectedType) << c.raw;
    Json raw = f.toRaw();
    // The written form has the same five members in the same order for every row. "masked" only
    // helps the guess on reading and is not written back.
    EXPECT_EQ(memberNames(raw), (std::vector<std::string>{"type", "name", "value", "kind", "version"})) << c.raw;
  }
  auto unknown = fromJSON<Field>(R"({"type":"barcode","name":"x","value":"y"})");
  // Behaviour falls back to Text, but the stored type text stays "barcode", so a field with an
  // unknown type survives being read and written again.
  EXPECT_EQ(unknown.def().type, FieldType::Text);
  EXPECT_FALSE(unknown.knownType().has_value());
  EXPECT_EQ(unknown.toJSON(), R"({"type":"barcode","name":"x","value":"y","kind":"field","version":"4.0.0"})");
}

// A number as name, an array as value and an array in place of the object are all refused with
// Err, not converted or replaced by defaults.
TEST(Field, BadRawValuesFailCleanly) {
  for (const char* raw : {R"({"type":"text","name":5})", R"({"type":"text","value":[]})", R"([])"})
    EXPECT_THROW((void)fromJSON<Field>(raw), Err) << raw;
}

}  // namespace
}  // namespace qv
