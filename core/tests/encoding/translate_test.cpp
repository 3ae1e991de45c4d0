/*
 * Covers two small helpers: translate, which passes a text through an optional hook and fills in
 * numbered placeholders, and the codec that writes enum members as the values of an EnumWire
 * table. Paint has one enum stored as text and one stored as a number, and goes through the normal
 * record reading and writing.
 */
#include <gtest/gtest.h>

#include "quorvane/encoding/enum_codec.hpp"
#include "quorvane/encoding/serializable.hpp"
#include "quorvane/encoding/translate.hpp"

namespace qv {
enum class Color { Red, Green };
template <>
struct EnumWire<Color> {
  // Must be declared before Paint uses the enum as a field, since a specialization has to precede
  // its first use.
  static constexpr std::array<std::pair<Color, std::string_view>, 2> table = {{{Color::Red, "red"}, {Color::Green, "green"}}};
};
enum class Level { Low, High };
template <>
struct EnumWire<Level> {
  // The numbers need not follow the enumerators: High is 1 in C++ but 3 in JSON.
  static constexpr std::array<std::pair<Level, int>, 2> table = {{{Level::Low, 0}, {Level::High, 3}}};
};
}  // namespace qv

namespace {

class Paint : public qv::Serializable {
  QV_RECORD("paint")
 public:
  qv::Color color = qv::Color::Red;
  qv::Level level = qv::Level::Low;
  static qv::FieldTable makeFields() {
    return qv::Fields<Paint>().add("color", &Paint::color).add("level", &Paint::level).build();
  }
};

TEST(Translate, PlaceholdersAndHook) {
  EXPECT_EQ(qv::translate("Failed to verify public key of {0}!", {"Acme"}), "Failed to verify public key of Acme!");
  // Arguments are picked by number, not by position in the text. A number without an argument and
  // a name that is no number both stay as written.
  EXPECT_EQ(qv::translate("{1} and {0}, {2} stays, {x} too", {"a", "b"}), "b and a, {2} stays, {x} too");
  qv::setTranslationHook([](std::string_view s) { return s == "Name" ? std::string("名称") : std::string(s); });
  EXPECT_EQ(qv::translate("Name"), "名称");
  EXPECT_EQ(qv::translate("Other"), "Other");
  // The hook is shared by the whole process; an empty function removes it, so later tests see
  // untranslated text.
  qv::setTranslationHook({});
  EXPECT_EQ(qv::translate("Name"), "Name");
}

TEST(EnumCodec, TextAndNumberWireValues) {
  Paint p;
  p.color = qv::Color::Green;
  p.level = qv::Level::High;
  EXPECT_EQ(p.toJSON(), R"({"color":"green","level":3,"kind":"paint","version":"4.0.0"})");
  Paint r = qv::fromJSON<Paint>(p.toJSON());
  EXPECT_EQ(r.color, qv::Color::Green);
  EXPECT_EQ(r.level, qv::Level::High);
  EXPECT_THROW((void)qv::fromJSON<Paint>(R"({"color":"blue"})"), qv::Err);
  // 2 lies between the two table values but is not one of them; the line below shows that the text
  // "3" is not taken for the number 3.
  EXPECT_THROW((void)qv::fromJSON<Paint>(R"({"level":2})"), qv::Err);
  EXPECT_THROW((void)qv::fromJSON<Paint>(R"({"level":"3"})"), qv::Err);
}

}  // namespace
