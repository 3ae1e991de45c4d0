/*
 * Tests the conversion of records to and from JSON. Each class lists its members in makeFields;
 * writing follows that list and then adds kind and version, while reading starts from the
 * defaults, fills in the members it finds and validates the result. Sample has members of many
 * different types, with Inner and Other nested inside it, and Derived checks how a subclass
 * changes an inherited member.
 */
#include <gtest/gtest.h>

#include "quorvane/encoding/error.hpp"
#include "quorvane/encoding/serializable.hpp"

namespace {

using qv::Bytes;
using qv::Fields;
using qv::FieldTable;
using qv::Json;

class Inner : public qv::Serializable {
  QV_RECORD("inner")
 public:
  std::string label = "in";
  std::int64_t count = 0;
  // A negative count makes reading fail, also when the Inner sits inside another record.
  bool validate() const override { return count >= 0; }
  static FieldTable makeFields() { return Fields<Inner>().add("label", &Inner::label).add("count", &Inner::count).build(); }
};

class Other : public qv::Serializable {
  QV_RECORD("other")
 public:
  bool flag = false;
  static FieldTable makeFields() { return Fields<Other>().add("flag", &Other::flag).build(); }
};

class Sample : public qv::Serializable {
  QV_RECORD("sample")
 public:
  std::string name;
  std::optional<std::string> note;
  // The default is not empty, so a test can tell a missing member, which keeps 0xFF, from one that
  // was read as empty.
  Bytes data = {0xFF};
  qv::Timestamp when = qv::Timestamp(0);
  std::optional<qv::Timestamp> seen;
  qv::OrderedSet tags;
  Inner inner;
  std::vector<Inner> list;
  // On reading, the kind member picks the class; an object whose kind fits neither class is kept
  // as Json.
  std::vector<std::variant<Inner, Other, Json>> mixed;
  Json anything;
  // Left out of makeFields, so it is neither written nor carried over by clone.
  std::string _transient = "never written";
  static FieldTable makeFields() {
    return Fields<Sample>()
        .add("name", &Sample::name)
        .add("note", &Sample::note)
        .add("data", &Sample::data)
        .add("when", &Sample::when)
        .add("seen", &Sample::seen)
        .add("tags", &Sample::tags)
        .add("inner", &Sample::inner)
        .add("list", &Sample::list)
        .add("mixed", &Sample::mixed)
        .add("anything", &Sample::anything)
        .build();
  }
};

// A subclass that declares one inherited field again (its codec wins) and adds its own.
class Derived : public Sample {
  QV_RECORD("derived")
 public:
  std::string extra = "x";
  static FieldTable makeFields() {
    // The table starts with the fields of Sample. Naming "name" again swaps its codec without
    // moving it: "abc" is written as "N:abc", and reading cuts the two leading characters off.
    return Fields<Derived>()
        .extend(Sample::makeFields())
        .custom(
            "name", &Derived::name, [](const std::string& v) -> std::optional<Json> { return Json("N:" + v); },
            [](Json&& raw, std::string& out) { out = raw.asString().substr(2); })
        .add("extra", &Derived::extra)
        .build();
  }
};

TEST(Serializable, RawFormOrderKindAndVersion) {
  Sample s;
  s.name = "n";
  // Unset optionals (note, seen) are left out, but an empty Json member is written as null. The
  // byte 0xFF is base64url without padding: its bits 111111 and 110000 give "_" and "w".
  EXPECT_EQ(s.toJSON(),
            R"({"name":"n","data":"_w","when":"1970-01-01T00:00:00.000Z","tags":[],)"
            R"("inner":{"label":"in","count":0,"kind":"inner","version":"4.0.0"},"list":[],"mixed":[],)"
            R"("anything":null,"kind":"sample","version":"4.0.0"})");
}

TEST(Serializable, RoundTripKeepsEveryCodec) {
  Sample s;
  s.name = "name";
  s.note = "a note";
  s.data = {1, 2, 3, 250};
  s.when = qv::Timestamp(1700000000123);
  s.tags.insert("b");
  s.tags.insert("a");
  // The second "b" changes nothing; the set keeps first-insertion order, so it reads back as b, a.
  s.tags.insert("b");
  s.inner.count = 7;
  s.list.resize(2);
  s.list[1].label = "second";
  // Other goes in first although Inner is the first alternative of the variant, so a reader that
  // simply tried the first class would be caught.
  s.mixed.push_back(Other{});
  s.mixed.push_back(Inner{});
  s.anything = qv::unmarshal(R"({"z":[1,{"y":null}]})");
  std::string text = s.toJSON();
  Sample r = qv::fromJSON<Sample>(text);
  // Comparing the two texts covers all the listed fields at once; the checks below look at what
  // the text alone would not show.
  EXPECT_EQ(r.toJSON(), text);
  EXPECT_EQ(r.note, "a note");
  EXPECT_EQ(r.tags.items(), (std::vector<std::string>{"b", "a"}));
  EXPECT_TRUE(std::holds_alternative<Other>(r.mixed[0]));
  EXPECT_TRUE(std::holds_alternative<Inner>(r.mixed[1]));
  EXPECT_EQ(text.find("_transient"), std::string::npos);
}

TEST(Serializable, ReadingRules) {
  // Missing members keep defaults, unknown members are dropped, null reads as absent for optional fields,
  // an unknown kind in a several-class list stays an untyped map, and `kind` is not checked for one class.
  Sample s = qv::fromJSON<Sample>(
      R"({"name":"n","note":null,"unknown":5,"inner":{"kind":"pbes2container","count":2},)"
      R"("mixed":[{"kind":"mystery","v":1},{"kind":"other","flag":true}],"when":1700000000000})");
  EXPECT_FALSE(s.note.has_value());
  EXPECT_EQ(s.data, Bytes{0xFF});
  EXPECT_EQ(s.inner.count, 2);
  ASSERT_TRUE(std::holds_alternative<Json>(s.mixed[0]));
  EXPECT_EQ(qv::marshal(std::get<Json>(s.mixed[0])), R"({"kind":"mystery","v":1})");
  EXPECT_TRUE(std::get<Other>(s.mixed[1]).flag);
  // A date is also accepted as a number of milliseconds, not only as ISO text.
  EXPECT_EQ(s.when, qv::Timestamp(1700000000000));
  EXPECT_EQ(s.toJSON().find("unknown"), std::string::npos);
}

TEST(Serializable, InvalidDatesAreWrittenAsNull) {
  Sample s = qv::fromJSON<Sample>(R"({"when":"not a date"})");
  EXPECT_FALSE(s.when.valid());
  EXPECT_NE(s.toJSON().find(R"("when":null)"), std::string::npos);
  // An explicit null is not the same as a missing member: it makes the date invalid instead of
  // keeping the default of 1970.
  Sample n = qv::fromJSON<Sample>(R"({"when":null})");
  EXPECT_FALSE(n.when.valid());
}

TEST(Serializable, AnOptionalDateThatDoesNotReadIsAbsentAndStaysSo) {
  // Kept as a date that is not one, it was written as null and read back as absent: the raw form changed
  // with every save.
  struct Case {
    const char* raw;
    bool present;
  };
  const Case cases[] = {{R"({"seen":"4.0.0"})", false},
                        {R"({"seen":"not a date"})", false},
                        {R"({"seen":null})", false},
                        {R"({"seen":1700000000000})", true},
                        {R"({"seen":"2023-11-14T22:13:20.000Z"})", true}};
  for (const Case& c : cases) {
    const Sample once = qv::fromJSON<Sample>(c.raw);
    EXPECT_EQ(once.seen.has_value(), c.present) << c.raw;
    const std::string text = once.toJSON();
    // Writing what was just read must give the same text again, so repeated saves do not alter the
    // record.
    EXPECT_EQ(qv::fromJSON<Sample>(text).toJSON(), text) << c.raw;
    EXPECT_EQ(text.find(R"("seen":null)"), std::string::npos) << c.raw;
  }
}

TEST(Serializable, WrongTypesAndFailedValidationAreEncodingErrors) {
  // Besides plain type mix-ups the list has a count that is not whole, a count refused by
  // Inner::validate, and texts whose top level is not an object.
  const char* bad[] = {
      R"({"data":5})",      R"({"name":3})",          R"({"inner":"x"})",         R"({"inner":{"count":-1}})",
      R"({"tags":[1]})",    R"({"list":{}})",         R"({"inner":{"count":1.5}})", R"({"when":true})",
      R"([])",              R"("text")",
  };
  for (const char* text : bad) {
    try {
      (void)qv::fromJSON<Sample>(text);
      // Reached only when reading did not throw; without it an accepted text would pass unnoticed.
      ADD_FAILURE() << "accepted " << text;
    } catch (const qv::Err& e) {
      EXPECT_TRUE(e.is(qv::ErrorCode::ENCODING_ERROR)) << text;
    }
  }
}

TEST(Serializable, SubclassCodecWinsInPlace) {
  Derived d;
  d.name = "abc";
  Json raw = d.toRaw();
  auto& obj = raw.asObject();
  // The inherited field keeps its first place even though the subclass declared it again.
  EXPECT_EQ(obj.begin()->first, "name");
  EXPECT_EQ(obj.begin()->second, Json("N:abc"));
  Derived r = qv::fromRaw<Derived>(raw);
  EXPECT_EQ(r.name, "abc");
  EXPECT_EQ(r.kind(), "derived");
}

TEST(Serializable, CloneAndBytes) {
  Sample s;
  s.name = "copy me";
  s._transient = "changed";
  Sample c = qv::clone(s);
  EXPECT_EQ(c.name, "copy me");
  // The clone has the default, not "changed", because only listed fields are copied.
  EXPECT_EQ(c._transient, "never written");
  Sample b;
  b.fromBytes(s.toBytes());
  EXPECT_EQ(b.toJSON(), s.toJSON());
}

TEST(Serializable, NewerVersionIsRefused) {
  // The first value differs from the current version in the last part only, which is already
  // enough to be refused.
  for (const char* v : {"4.0.1", "5.0.0"}) {
    try {
      (void)qv::fromJSON<Sample>(std::string(R"({"version":")") + v + "\"}");
      ADD_FAILURE();
    } catch (const qv::Err& e) {
      EXPECT_TRUE(e.is(qv::ErrorCode::UNSUPPORTED_VERSION));
      EXPECT_NE(e.message().find("newer version"), std::string::npos);
    }
  }
  EXPECT_NO_THROW((void)qv::fromJSON<Sample>(R"({"version":"4.0.0"})"));
}

}  // namespace
