/*
 * Defines the field types of an item through one table that pairs each type with its patterns,
 * label, formatter and transform. The matchers are written by hand to give the same answers as the
 * regular expressions stored beside them. A Field keeps its type as text, and lookups that don't
 * know a type fall back to the Text row. Reading raw data fills in a missing type by guessing from
 * the masked flag, then the name, then the value. Format and transform go through the row's
 * function pointers and return the plain value where a row has none.
 */
#include "quorvane/model/field.hpp"

#include <cctype>
#include <ctime>

#include "quorvane/crypto/crypto.hpp"
#include "quorvane/encoding/base32.hpp"
#include "quorvane/encoding/encoding.hpp"
#include "quorvane/encoding/text.hpp"
#include "quorvane/encoding/translate.hpp"
#include "quorvane/tools/otp.hpp"

namespace qv {

namespace {

// ---- Character classes as the patterns' regular-expression dialect defines them (ASCII only). ----

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isWord(char c) { return isLetter(c) || isDigit(c) || c == '_'; }
bool isWordOrHyphen(char c) { return isWord(c) || c == '-'; }

// ---- Matchers: each answers what the definition's pattern answers. ----

// ".*", "(.*)(\n)?(.*)": every value, the empty one included.
bool matchAnything(std::string_view) { return true; }

// "(.*)@(.*)": an "@" somewhere.
bool matchContainsAt(std::string_view value) { return value.find('@') != std::string_view::npos; }

// "^[\w-\.]+@([\w-]+\.)+[\w-]{2,8}$": a local part of word characters, hyphens and dots, "@", then
// at least two dot-separated labels of word characters and hyphens, the last one 2 to 8 long.
bool matchEmail(std::string_view value) {
  // The split is at the first "@"; a second one lands in the domain and is refused there, since it
  // is neither a word character nor a hyphen.
  std::size_t at = value.find('@');
  if (at == std::string_view::npos || at == 0) return false;
  for (std::size_t i = 0; i < at; ++i)
    if (!isWordOrHyphen(value[i]) && value[i] != '.') return false;
  std::string_view domain = value.substr(at + 1);
  std::size_t labels = 0;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = domain.find('.', start);
    std::string_view label = domain.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    for (char c : label)
      if (!isWordOrHyphen(c)) return false;
    ++labels;
    if (dot == std::string_view::npos) return labels >= 2 && label.size() >= 2 && label.size() <= 8;
    if (label.empty()) return false;
    start = dot + 1;
  }
}

// The characters of the url pattern's leading run: letters, digits and ( ) ? : / . @ % _ + ~ # =.
bool isUrlRunChar(char c) {
  if (isLetter(c) || isDigit(c)) return true;
  switch (c) {
    case '(': case ')': case '?': case ':': case '/': case '.': case '@':
    case '%': case '_': case '+': case '~': case '#': case '=':
      return true;
    default:
      return false;
  }
}

// Case-insensitive "[(http(s)?):\/\/(www\.)?a-zA-Z0-9@:%._\+~#=]{2,256}\.[a-z]{2,8}\b(...)*": somewhere
// a run of two or more run characters, a dot, then 2 to 8 letters that end at a word boundary. The
// letters after the dot can only end at a boundary where their run ends, so the run must be 2 to 8
// long and not be followed by a digit or underscore.
bool matchUrl(std::string_view value) {
  // Starting at 2 keeps the two look-back reads inside the value, so "ab.com" can match at its dot
  // while "a.com" can't.
  for (std::size_t d = 2; d < value.size(); ++d) {
    if (value[d] != '.' || !isUrlRunChar(value[d - 1]) || !isUrlRunChar(value[d - 2])) continue;
    // The scan may take a ninth letter, one more than allowed, so that a run which is too long is
    // told apart from one of exactly eight.
    std::size_t end = d + 1;
    while (end < value.size() && end - d <= 9 && isLetter(value[end])) ++end;
    std::size_t letters = end - d - 1;
    if (letters >= 2 && letters <= 8 && (end == value.size() || !isWord(value[end]))) return true;
  }
  return false;
}

// Looks at the first seven characters only and ignores what follows, so callers check the total
// length themselves. Months run from 01 to 12; "2024-00" and "2024-13" fail.
bool isFourDigitYearAndMonth(std::string_view v) {
  if (v.size() < 7) return false;
  for (std::size_t i = 0; i < 4; ++i)
    if (!isDigit(v[i])) return false;
  if (v[4] != '-') return false;
  char m1 = v[5], m2 = v[6];
  return (m1 == '0' && m2 >= '1' && m2 <= '9') || (m1 == '1' && m2 >= '0' && m2 <= '2');
}

// "^\d{4}-(0[1-9]|1[012])-(0[1-9]|[12][0-9]|3[0-1])$"
bool matchDate(std::string_view v) {
  // The day is checked against 01 to 31 whatever the month, so "2023-02-30" passes here and
  // formatDate has to catch it.
  if (v.size() != 10 || !isFourDigitYearAndMonth(v) || v[7] != '-') return false;
  char d1 = v[8], d2 = v[9];
  return (d1 == '0' && d2 >= '1' && d2 <= '9') || ((d1 == '1' || d1 == '2') && isDigit(d2)) ||
         (d1 == '3' && (d2 == '0' || d2 == '1'));
}

// "^\d{4}-(0[1-9]|1[012])$"
bool matchMonth(std::string_view v) { return v.size() == 7 && isFourDigitYearAndMonth(v); }

// "^\d{16}": sixteen digits at the start.
bool matchCredit(std::string_view v) {
  if (v.size() < 16) return false;
  for (std::size_t i = 0; i < 16; ++i)
    if (!isDigit(v[i])) return false;
  return true;
}

// "\d+": a digit somewhere.
bool matchContainsDigit(std::string_view v) {
  for (char c : v)
    if (isDigit(c)) return true;
  return false;
}

// Case-insensitive "^([A-Z2-7=]{8})+$": one or more whole blocks of eight base32 characters or "=".
bool matchTotp(std::string_view v) {
  if (v.empty() || v.size() % 8 != 0) return false;
  for (char c : v)
    if (!isLetter(c) && !(c >= '2' && c <= '7') && c != '=') return false;
  return true;
}

// ---- Formats and transforms. ----

constexpr std::string_view kBullet = "\xE2\x80\xA2";  // U+2022

// Takes a whole code point rather than a byte, because U+2028 and U+2029 are three bytes long in
// UTF-8.
bool isLineTerminator(std::string_view ch) {
  return ch == "\n" || ch == "\r" || ch == "\xE2\x80\xA8" || ch == "\xE2\x80\xA9";
}

// Every character except line terminators becomes a bullet.
std::string maskText(std::string_view value) {
  std::string out;
  // A bullet takes three bytes and replaces at least one, so three times the input size is enough:
  // "a\nb" needs 7 of the 9 bytes reserved.
  out.reserve(value.size() * 3);
  for (std::string_view ch : splitCodePoints(value)) {
    if (isLineTerminator(ch)) out += ch;
    else out += kBullet;
  }
  return out;
}

std::string formatSecret(std::string_view value, bool masked) {
  return masked ? maskText(value) : std::string(value);
}

// Groups the characters by four and, when masked, hides every group but the last. Sixteen digits
// hide the groups at 0, 4 and 8 and show the one at 12; six characters show only the last two.
// Spaces already in the value count as characters.
std::string formatCredit(std::string_view value, bool masked) {
  auto chars = splitCodePoints(value);
  std::string out;
  for (std::size_t i = 0; i < chars.size(); i += 4) {
    if (i > 0) out += ' ';
    // Adding on the left instead of subtracting on the right keeps the unsigned size from wrapping
    // below zero for values shorter than four.
    bool hide = masked && i + 4 < chars.size();  // i < length - 4
    for (std::size_t j = i; j < chars.size() && j < i + 4; ++j) out += hide ? kBullet : chars[j];
  }
  return out;
}

// Shows the first line only. Without a newline, find gives npos and substr returns the whole
// value.
std::string formatNote(std::string_view value, bool) {
  return std::string(value.substr(0, value.find('\n')));
}

// The stored calendar date itself (no time zone shift) in the locale's short date form; a value that
// is no calendar date is shown as it is.
std::string formatDate(std::string_view value, bool) {
  // Past this check the ten characters have fixed positions and digits, so the substr and stoi
  // calls below can't throw.
  if (!matchDate(value)) return std::string(value);
  std::tm tm{};
  tm.tm_year = std::stoi(std::string(value.substr(0, 4))) - 1900;
  tm.tm_mon = std::stoi(std::string(value.substr(5, 2))) - 1;
  tm.tm_mday = std::stoi(std::string(value.substr(8, 2)));
  // Noon keeps a daylight saving shift of an hour from moving the result to a neighbouring day.
  tm.tm_hour = 12;
  std::tm check = tm;
  // A negative flag lets mktime work out itself whether daylight saving applies on that date.
  check.tm_isdst = -1;
  std::time_t t = std::mktime(&check);
  // mktime normalises impossible days instead of refusing them: 2023-02-30 comes back as March 2,
  // so the changed day and month give it away. The year needs no comparison, as December has all
  // 31 days that matchDate lets through.
  if (t == static_cast<std::time_t>(-1) || check.tm_mday != tm.tm_mday || check.tm_mon != tm.tm_mon)
    return std::string(value);  // such as 02-30: no such day
  char buf[64];
  // strftime returns 0 when the text doesn't fit, and the buffer's content is then unspecified, so
  // the stored value is shown instead.
  std::size_t n = std::strftime(buf, sizeof buf, "%x", &check);
  return n == 0 ? std::string(value) : std::string(buf, n);
}

std::string transformTotp(std::string_view value, Timestamp now) { return totpCode(value, now); }

constexpr std::array<FieldAction, 1> kUrlActions = {{{"Open", "web"}}};

constexpr FieldPattern kAny{".*", false, matchAnything};

// Row order matters, because guessFieldType takes the first row that fits. The Text row accepts
// any value, so a type placed below it can be guessed by name but not by value.
const std::array<FieldDef, 12> kFieldDefs = {{
    {FieldType::Username, kAny, kAny, false, false, "user", "Username", nullptr, nullptr, {}},
    {FieldType::Password, kAny, kAny, true, true, "lock", "Password", formatSecret, nullptr, {}},
    {FieldType::Email,
     {"(.*)@(.*)", false, matchContainsAt},
     {"^[\\w-\\.]+@([\\w-]+\\.)+[\\w-]{2,8}$", false, matchEmail},
     false, false, "email", "Email Address", nullptr, nullptr, {}},
    {FieldType::Url,
     kAny,
     {"[(http(s)?):\\/\\/(www\\.)?a-zA-Z0-9@:%._\\+~#=]{2,256}\\.[a-z]{2,8}\\b([-a-zA-Z0-9@:%_\\+.~#?&//=]*)", true,
      matchUrl},
     false, false, "web", "URL", nullptr, nullptr, kUrlActions},
    {FieldType::Date,
     {"^\\d{4}-(0[1-9]|1[012])-(0[1-9]|[12][0-9]|3[0-1])$", false, matchDate},
     {"^\\d{4}-(0[1-9]|1[012])-(0[1-9]|[12][0-9]|3[0-1])$", false, matchDate},
     false, false, "date", "Date", formatDate, nullptr, {}},
    {FieldType::Month,
     {"^\\d{4}-(0[1-9]|1[012])$", false, matchMonth},
     {"^\\d{4}-(0[1-9]|1[012])$", false, matchMonth},
     false, false, "month", "Month", nullptr, nullptr, {}},
    {FieldType::Credit, kAny, {"^\\d{16}", false, matchCredit}, true, false, "credit", "Credit Card Number",
     formatCredit, nullptr, {}},
    {FieldType::Phone, kAny, {"\\d+", false, matchContainsDigit}, false, false, "phone", "Phone Number", nullptr,
     nullptr, {}},
    {FieldType::Pin, kAny, {"\\d+", false, matchContainsDigit}, true, false, "lock", "PIN", formatSecret, nullptr,
     {}},
    {FieldType::Text, kAny, kAny, false, true, "text", "Plain Text", nullptr, nullptr, {}},
    {FieldType::Note, kAny, {"(.*)(\\n)?(.*)", false, matchAnything}, false, true, "note", "Richtext / Markdown",
     formatNote, nullptr, {}},
    {FieldType::Totp,
     {"^([A-Z2-7=]{8})+$", true, matchTotp},
     {"^([A-Z2-7=]{8})+$", true, matchTotp},
     false, false, "totp", "One-Time Password", nullptr, transformTotp, {}},
}};

// ASCII case-insensitive substring test (the keys are ASCII; other characters never fold into them).
bool containsIgnoringCase(std::string_view haystack, std::string_view needle) {
  if (needle.size() > haystack.size()) return false;
  for (std::size_t i = 0; i + needle.size() <= haystack.size(); ++i) {
    std::size_t j = 0;
    // Only the haystack is lowered, so the needle must already be lower case. The casts are needed
    // because tolower is undefined for negative char values.
    while (j < needle.size() &&
           std::tolower(static_cast<unsigned char>(haystack[i + j])) == static_cast<unsigned char>(needle[j]))
      ++j;
    if (j == needle.size()) return true;
  }
  return false;
}

}  // namespace

std::string FieldDef::name() const { return translate(label); }

const std::array<FieldDef, 12>& FIELD_DEFS() { return kFieldDefs; }

const FieldDef& fieldDef(FieldType type) {
  for (const auto& def : kFieldDefs)
    if (def.type == type) return def;
  // The recursion ends because the table has a Text row; without that row it would never return.
  return fieldDef(FieldType::Text);
}

// Type text that fromWire doesn't know gets the Text definition, so callers always receive a valid
// reference.
const FieldDef& fieldDef(std::string_view typeText) {
  auto type = fromWire<FieldType>(typeText);
  return fieldDef(type ? *type : FieldType::Text);
}

// The strongest hint wins: a masked field is a Password whatever its name or value, and a type key
// found in the name beats anything the value looks like.
FieldType guessFieldType(std::string_view name, std::string_view value, bool masked) {
  if (masked) return FieldType::Password;
  for (const auto& def : kFieldDefs)
    if (containsIgnoringCase(name, def.typeText())) return def.type;
  if (!value.empty()) {
    for (const auto& def : kFieldDefs) {
      // These two rows accept every value, and Username comes first in the table, so without the
      // skip each unnamed field would become a Username.
      if (def.type == FieldType::Username || def.type == FieldType::Password) continue;
      if (def.matchPattern.test(value)) return def.type;
    }
  }
  return FieldType::Text;
}

std::string urlToOpen(std::string_view value) {
  // Testing four letters covers both http and https; a value shorter than that is compared as it
  // is and gets the prefix.
  if (value.substr(0, 4) == "http") return std::string(value);
  return "https://" + std::string(value);
}

// The moment comes from the caller rather than from a clock read here, and is handed on in
// milliseconds.
std::string totpCode(std::string_view base32Secret, Timestamp now) {
  return totp(decodeSecret(base32Secret), now.millis());
}

Field::Field(FieldType type, std::string name, std::string value)
    : type(toWire(type)), name(std::move(name)), value(std::move(value)) {}

std::string Field::transform(Timestamp now) const {
  const FieldDef& d = def();
  return d.transform ? d.transform(value, now) : value;
}

// The masked flag only has an effect where the row's formatter uses it, as formatSecret and
// formatCredit do; formatNote and formatDate ignore it.
std::string Field::format(bool masked) const {
  const FieldDef& d = def();
  return d.format ? d.format(value, masked) : value;
}

// Fills in the type before the base class reads the members. A type that is missing, empty or not
// a string is guessed, while any other text is kept, even one that names no known type.
void Field::_fromRaw(Json&& raw) {
  auto& obj = raw.asObject();
  const Json* t = obj.find("type");
  if (t == nullptr || !t->isString() || t->asString().empty()) {
    // Returns views into the raw object's own strings, so the guess must be finished before
    // obj.set changes that object.
    auto text = [&](std::string_view key) {
      const Json* v = obj.find(key);
      return v && v->isString() ? std::string_view(v->asString()) : std::string_view();
    };
    const Json* m = obj.find("masked");
    bool masked = m != nullptr && m->isBool() && m->asBool();
    FieldType guessed = guessFieldType(text("name"), text("value"), masked);
    obj.set("type", Json(std::string(toWire(guessed))));
  }
  // obj refers into raw, so it must not be used once raw has been moved from.
  Serializable::_fromRaw(std::move(raw));
}

// writeField in collection_write.cpp writes these members by hand in this same order; a member
// added, removed or moved here needs the same change there, or the two texts differ.
FieldTable Field::makeFields() {
  return Fields<Field>().add("type", &Field::type).add("name", &Field::name).add("value", &Field::value).build();
}

}  // namespace qv
