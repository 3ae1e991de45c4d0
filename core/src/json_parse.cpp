// JSON parsing that keeps member order, on top of simdjson's validating parser.

#include <simdjson.h>

#include <cstdlib>
#include <string>
#include <unordered_map>

#include "quorvane/error.hpp"
#include "quorvane/json.hpp"
#include "json_simd.hpp"

namespace qv {
namespace {

// Declared early because buildObject and build call each other for nested values.
Json build(simdjson::dom::element e);

Json buildObject(simdjson::dom::object obj) {
  JsonObject out;
  std::size_t n = obj.size();
  out.reserve(n);
  // A repeated key keeps the place of its first occurrence and the value of its last, as JSON.parse does.
  // Small objects look for repeats linearly; large ones through an index.
  if (n <= 32) {
    for (auto [key, value] : obj) {
      // For {"a":1,"b":2,"a":3} the third member finds "a" and overwrites its value, giving a=3,
      // b=2 in that order.
      if (Json* existing = out.find(key)) *existing = build(value);
      else out.append(std::string(key), build(value));
    }
  } else {
    // The keys are views into the parsed document, which must stay alive while this runs.
    // Positions are stored rather than pointers, since appending may move the members.
    std::unordered_map<std::string_view, std::size_t> index;
    index.reserve(n);
    for (auto [key, value] : obj) {
      // The size before appending is the position the new member will get. A repeated key inserts
      // nothing, so its entry still points to the first occurrence.
      auto [it, inserted] = index.emplace(key, out.size());
      if (inserted) out.append(std::string(key), build(value));
      else (out.begin() + static_cast<std::ptrdiff_t>(it->second))->second = build(value);
    }
  }
  return Json(std::move(out));
}

Json build(simdjson::dom::element e) {
  using simdjson::dom::element_type;
  // Each case has already established the type, which is what makes the unchecked value_unsafe
  // calls valid.
  switch (e.type()) {
    case element_type::OBJECT:
      return buildObject(e.get_object().value_unsafe());
    case element_type::ARRAY: {
      auto arr = e.get_array().value_unsafe();
      Json::Array out;
      out.reserve(arr.size());
      for (auto child : arr) out.push_back(build(child));
      return Json(std::move(out));
    }
    case element_type::STRING:
      return Json(std::string(e.get_string().value_unsafe()));
    case element_type::INT64:
      // Numbers become doubles as in JavaScript, so integers beyond 2^53 may round:
      // 9007199254740993 becomes 9007199254740992.
      return Json(static_cast<double>(e.get_int64().value_unsafe()));
    case element_type::UINT64:
      return Json(static_cast<double>(e.get_uint64().value_unsafe()));
    case element_type::DOUBLE:
      return Json(e.get_double().value_unsafe());
    case element_type::BOOL:
      return Json(e.get_bool().value_unsafe());
    case element_type::NULL_VALUE:
      return Json();
  }
  return Json();
}

// Numbers simdjson refuses but JavaScript reads (integers beyond 64 bits, magnitudes beyond a double).
bool parseBigIntegers(std::string_view text, Json& out);

}  // namespace

Json detail::jsonFromElement(simdjson::dom::element element) { return build(element); }

Json unmarshal(std::string_view text) {
  if (text.empty()) throw Err(ErrorCode::ENCODING_ERROR, "Unexpected end of JSON input");
  // Reused between calls on the same thread to save allocations. The elements point into its
  // memory, so the result is fully built before another parse can replace them.
  thread_local simdjson::dom::parser parser;
  simdjson::dom::element root;
  auto error = parser.parse(text.data(), text.size(), true).get(root);
  if (error == simdjson::NUMBER_ERROR) {
    Json out;
    // The second parser starts again from the beginning of the text. If it refuses the document
    // too, simdjson's number error is thrown below.
    if (parseBigIntegers(text, out)) return out;
  }
  if (error) throw Err(ErrorCode::ENCODING_ERROR, simdjson::error_message(error));
  return build(root);
}

namespace {

// A small recursive-descent parser used only for documents with integers beyond 64 bits.
class SlowParser {
 public:
  // Keeps only a view, so the text must outlive the parser.
  explicit SlowParser(std::string_view s) : s_(s) {}
  // Only whitespace may follow the root value; "1 2" is refused because the position stops short
  // of the end. A false from a nested method passes straight up, with no backtracking.
  bool parse(Json& out) {
    if (!value(out, 0)) return false;
    ws();
    return pos_ == s_.size();
  }

 private:
  void ws() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r')) ++pos_;
  }
  bool value(Json& out, int depth) {
    // The root has depth 0 and each array or object adds one. The limit bounds the recursion, so
    // deeply nested input fails instead of exhausting the stack.
    if (depth > 1024) return false;
    ws();
    if (pos_ >= s_.size()) return false;
    char c = s_[pos_];
    if (c == '{' || c == '[' || c == '"' || c == 't' || c == 'f' || c == 'n') {
      // Delegate everything but numbers to simdjson by re-parsing the enclosing token is awkward;
      // handle the structure here and strings through simdjson's own unescaping.
      if (c == '{') return object(out, depth);
      if (c == '[') return array(out, depth);
      if (c == '"') {
        std::string str;
        if (!string(str)) return false;
        out = Json(std::move(str));
        return true;
      }
      return literal(out);
    }
    // Any other character lands here, and number refuses it if it cannot begin one.
    return number(out);
  }
  // Checks only the prefix: "truex" matches and moves on four characters, after which the caller
  // fails on the "x".
  bool literal(Json& out) {
    auto rest = s_.substr(pos_);
    if (rest.starts_with("true")) { out = Json(true); pos_ += 4; return true; }
    if (rest.starts_with("false")) { out = Json(false); pos_ += 5; return true; }
    if (rest.starts_with("null")) { out = Json(); pos_ += 4; return true; }
    return false;
  }
  bool number(Json& out) {
    std::size_t start = pos_;
    if (pos_ < s_.size() && s_[pos_] == '-') ++pos_;
    // Takes every character that could occur in a number, in any order, and leaves the grammar to
    // validNumber. So "1-2" is read as one token and refused.
    while (pos_ < s_.size() && ((s_[pos_] >= '0' && s_[pos_] <= '9') || s_[pos_] == '.' || s_[pos_] == 'e' ||
                                 s_[pos_] == 'E' || s_[pos_] == '+' || s_[pos_] == '-'))
      ++pos_;
    if (pos_ == start) return false;
    std::string num(s_.substr(start, pos_ - start));
    if (!validNumber(num)) return false;
    // strtod gives the nearest double, or infinity on overflow: 18446744073709551616 becomes 2^64
    // and 1e400 becomes infinity.
    out = Json(std::strtod(num.c_str(), nullptr));
    return true;
  }
  // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
  static bool validNumber(std::string_view n) {
    std::size_t i = 0;
    auto digit = [&](std::size_t k) { return k < n.size() && n[k] >= '0' && n[k] <= '9'; };
    if (i < n.size() && n[i] == '-') ++i;
    if (!digit(i)) return false;
    // A leading zero stands alone. For "01" the index stops at 1, and the final comparison with
    // length 2 fails.
    if (n[i] == '0') ++i;
    else while (digit(i)) ++i;
    if (i < n.size() && n[i] == '.') {
      ++i;
      if (!digit(i)) return false;
      while (digit(i)) ++i;
    }
    if (i < n.size() && (n[i] == 'e' || n[i] == 'E')) {
      ++i;
      if (i < n.size() && (n[i] == '+' || n[i] == '-')) ++i;
      if (!digit(i)) return false;
      while (digit(i)) ++i;
    }
    // Anything left over makes the number invalid.
    return i == n.size();
  }
  bool string(std::string& out) {
    std::size_t start = pos_;
    ++pos_;
    while (pos_ < s_.size() && s_[pos_] != '"') {
      // Skips the backslash as well as the character after it, so an escaped quote does not end
      // the string.
      if (s_[pos_] == '\\') ++pos_;
      ++pos_;
    }
    // Also catches a backslash at the very end, which moves the position past the text.
    if (pos_ >= s_.size()) return false;
    ++pos_;
    simdjson::dom::parser p;
    std::string_view sv;
    // The slice includes both quotes, so it is a complete JSON document and simdjson checks and
    // decodes its escapes. The view points into the local parser, hence the copy below.
    if (p.parse(std::string(s_.substr(start, pos_ - start))).get(sv)) return false;
    out = std::string(sv);
    return true;
  }
  bool array(Json& out, int depth) {
    ++pos_;
    Json::Array arr;
    ws();
    // The empty array is handled before the loop, which requires a value after each comma. "[1,]"
    // therefore fails when value meets the bracket.
    if (pos_ < s_.size() && s_[pos_] == ']') { ++pos_; out = Json(std::move(arr)); return true; }
    while (true) {
      Json v;
      if (!value(v, depth + 1)) return false;
      arr.push_back(std::move(v));
      ws();
      if (pos_ >= s_.size()) return false;
      if (s_[pos_] == ',') { ++pos_; continue; }
      if (s_[pos_] == ']') { ++pos_; break; }
      return false;
    }
    out = Json(std::move(arr));
    return true;
  }
  bool object(Json& out, int depth) {
    ++pos_;
    JsonObject obj;
    ws();
    if (pos_ < s_.size() && s_[pos_] == '}') { ++pos_; out = Json(std::move(obj)); return true; }
    while (true) {
      ws();
      // Runs after each comma too, so a trailing comma as in {"a":1,} is refused because a brace
      // is not a quote.
      if (pos_ >= s_.size() || s_[pos_] != '"') return false;
      std::string key;
      if (!string(key)) return false;
      ws();
      if (pos_ >= s_.size() || s_[pos_] != ':') return false;
      ++pos_;
      Json v;
      if (!value(v, depth + 1)) return false;
      obj.set(key, std::move(v));
      ws();
      if (pos_ >= s_.size()) return false;
      if (s_[pos_] == ',') { ++pos_; continue; }
      if (s_[pos_] == '}') { ++pos_; break; }
      return false;
    }
    out = Json(std::move(obj));
    return true;
  }

  std::string_view s_;
  std::size_t pos_ = 0;
};

bool parseBigIntegers(std::string_view text, Json& out) { return SlowParser(text).parse(out); }

}  // namespace
}  // namespace qv
