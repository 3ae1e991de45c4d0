// The canonical writer against the engine's own JSON.stringify, on many generated values.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <random>

#include "quorvane/encoding/encoding.hpp"
#include "quorvane/encoding/json.hpp"
#include "test_support.hpp"

namespace {

using qv::Json;

// Picks one to four bytes by the size of the code point: 0xE9 becomes 0xC3 0xA9. Surrogates and
// values above 0x10FFFF are not checked, so callers must not pass them.
std::string encodeUtf8(char32_t cp) {
  std::string s;
  if (cp < 0x80) s.push_back(static_cast<char>(cp));
  else if (cp < 0x800) {
    s.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    s.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    s.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    s.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
  return s;
}

// Draws all values from one seeded engine, so a failing run can be repeated with the same build
// and seed. Adding or removing a draw changes every value after it.
class Generator {
 public:
  explicit Generator(unsigned seed) : rng_(seed) {}

  double number() {
    switch (pick(8)) {
      case 0: return std::bit_cast<double>(rng_());  // any bit pattern, NaN and infinities included
      // Shifting by 0 to 63 bits spreads the signed integers over all magnitudes instead of
      // leaving nearly all of them huge.
      case 1: return static_cast<double>(static_cast<std::int64_t>(rng_()) >> pick(64));
      // The 53 bits left after the shift fit a double exactly, and the scale runs from 2^-70 to
      // 2^69.
      case 2: return std::ldexp(static_cast<double>(rng_() >> 11), static_cast<int>(pick(140)) - 70);
      case 3: return std::pow(10.0, static_cast<int>(pick(60)) - 30) * (pick(2) ? 1 : -1);
      // Powers from 1e-30 to 1e29 cross both points where the notation changes, below 1e-6 and at
      // 1e21.
      case 4: return static_cast<double>(pick(1000)) / static_cast<double>(1 + pick(1000));
      // The added 1 keeps the divisor from being zero.
      case 5: return std::ldexp(1.0, static_cast<int>(pick(2100)) - 1075);
      // Exponents run from -1075 to 1024, so the results include zero by underflow, subnormals and
      // infinity.
      case 6: return 1e21 * static_cast<double>(pick(20)) / 10;
      // Multiples from 0 to 1.9e21 lie on both sides of 1e21, where exponent notation begins.
      default: return static_cast<double>(pick(100000));
    }
  }

  std::vector<char32_t> codePoints() {
    std::vector<char32_t> cps(pick(12));
    for (auto& cp : cps) {
      switch (pick(5)) {
        case 0: cp = static_cast<char32_t>(pick(0x20)); break;
        // This range holds the quote, the backslash and 0x7F beside ordinary ASCII.
        case 1: cp = static_cast<char32_t>(0x20 + pick(0x60)); break;
        // This case ends at 0xD7FF and the next starts at 0xE000, which leaves out the surrogates:
        // they have no valid UTF-8 form and would come back as replacement characters.
        case 2: cp = static_cast<char32_t>(0x80 + pick(0xD800 - 0x80)); break;
        case 3: cp = static_cast<char32_t>(0xE000 + pick(0x10000 - 0xE000)); break;
        default: cp = static_cast<char32_t>(0x10000 + pick(0x100000)); break;
      }
    }
    return cps;
  }

  Json value(int depth) {
    // Below depth 4 nothing changes, but from depth 5 on only the four scalar cases can be drawn,
    // which bounds the recursion.
    switch (depth > 4 ? pick(4) : pick(6)) {
      case 0: return Json();
      case 1: return Json(pick(2) == 1);
      case 2: return Json(number());
      case 3: {
        std::string s;
        for (char32_t cp : codePoints()) s += encodeUtf8(cp);
        return Json(s);
      }
      case 4: {
        Json::Array a;
        for (std::uint64_t i = 0, n = pick(5); i < n; ++i) a.push_back(value(depth + 1));
        return Json(std::move(a));
      }
      default: {
        qv::JsonObject o;
        // Only eight names exist, so one object can draw the same name twice.
        for (std::uint64_t i = 0, n = pick(5); i < n; ++i) o.set("k" + std::to_string(pick(8)), value(depth + 1));
        return Json(std::move(o));
      }
    }
  }

  // n must not be zero. The slight bias of the remainder does not matter for test data.
  std::uint64_t pick(std::uint64_t n) { return rng_() % n; }

 private:
  std::mt19937_64 rng_;
};

TEST(JsonDifferential, CanonicalTextMatchesTheEngine) {
  Generator gen(20261215);
  Json numbers = Json::array(), strings = Json::array(), documents = Json::array();
  for (int i = 0; i < 20000; ++i) {
    double d = gen.number();
    std::uint64_t bits = std::bit_cast<std::uint64_t>(d);
    char hex[17];
    // The bit pattern carries the exact double, including NaN and negative zero, without relying
    // on the decimal text under test. Sixteen digits and the terminator fill the buffer.
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(bits));
    std::string text;
    qv::appendNumber(text, d);
    numbers.push_back(Json(Json::Array{Json(hex), Json(text)}));
  }
  for (int i = 0; i < 5000; ++i) {
    auto cps = gen.codePoints();
    Json::Array list;
    std::string s;
    for (char32_t cp : cps) {
      // Code points are listed as numbers so that the expected text does not depend on the
      // escaping being tested.
      list.emplace_back(static_cast<double>(cp));
      s += encodeUtf8(cp);
    }
    strings.push_back(Json(Json::Array{Json(std::move(list)), Json(qv::marshal(Json(s)))}));
  }
  for (int i = 0; i < 2000; ++i) {
    // Parsing our own text and writing it again must be a fixed point for both sides.
    std::string text = qv::marshal(gen.value(0));
    ASSERT_EQ(qv::marshal(qv::unmarshal(text)), text);
    documents.push_back(Json(text));
  }
  qv::JsonObject input;
  input.append("numbers", std::move(numbers));
  input.append("strings", std::move(strings));
  input.append("documents", std::move(documents));
  qv::test::TempDir dir;
  auto file = dir.path() / "values.json";
  qv::test::writeFile(file, qv::marshal(Json(std::move(input))));
  auto result = qv::test::runNode("json_stringify.mjs", "'" + file.string() + "'");
  // The exit code is the verdict on all 27,000 entries; the script's output is shown only on
  // failure.
  EXPECT_EQ(result.exitCode, 0) << result.output;
}

}  // namespace
