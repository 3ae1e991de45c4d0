// JSON parsing that keeps member order, on top of simdjson's validating parser.

#include <simdjson.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "quorvane/encoding/bytes.hpp"
#include "quorvane/encoding/error.hpp"
#include "quorvane/encoding/huge_pages.hpp"
#include "quorvane/encoding/json.hpp"
#include "json_access.hpp"
#include "quorvane/encoding/json_simd.hpp"

namespace qv {
namespace {

// Builds Json values straight from the parser's tape, in place: lists and objects are sized once from
// the counts the tape keeps, texts are copied once from the string buffer.
class TapeBuilder {
 public:
  explicit TapeBuilder(const simdjson::dom::document& doc) noexcept
      : tape_(doc.tape.get()), strings_(doc.string_buf.get()) {}

  // Builds the value at tape index `i` into `out`, replacing what it held; returns the index after it.
  std::size_t value(std::size_t i, Json& out) {
    out = Json();
    return fill(i, out);
  }

 private:
  // Index just past a list's or object's closing word.
  std::size_t after(std::size_t i) const noexcept { return static_cast<std::uint32_t>(tape_[i]); }

  std::string_view text(std::uint64_t word) const noexcept {
    const std::uint8_t* p = strings_ + (word & simdjson::internal::JSON_VALUE_MASK);
    std::uint32_t length;
    std::memcpy(&length, p, sizeof length);
    return {reinterpret_cast<const char*>(p + sizeof length), length};
  }

  // Elements of a list or members of an object; the tape saturates its count for very large ones.
  std::size_t count(std::size_t i) const noexcept {
    const auto n = static_cast<std::size_t>((tape_[i] >> 32) & simdjson::internal::JSON_COUNT_MASK);
    if (n < simdjson::internal::JSON_COUNT_MASK) return n;
    const bool object = static_cast<char>(tape_[i] >> 56) == '{';
    std::size_t counted = 0;
    for (std::size_t j = i + 1, end = after(i) - 1; j < end; ++counted) {
      if (object) ++j;  // the key
      j = next(j);
    }
    return counted;
  }

  std::size_t next(std::size_t j) const noexcept {
    switch (static_cast<char>(tape_[j] >> 56)) {
      case '{':
      case '[':
        return after(j);
      case 'l':
      case 'u':
      case 'd':
        return j + 2;
      default:
        return j + 1;
    }
  }

  // Builds the value at tape index `i` over `out`, which is null; returns the index after the value.
  // Lists and objects are sized once from the counts the tape keeps and their elements built where
  // they lie, so no value is built twice or moved.
  std::size_t fill(std::size_t i, Json& out) {
    const std::uint64_t word = tape_[i];
    switch (static_cast<char>(word >> 56)) {
      case '{':
        object(i, detail::JsonAccess::initObject(out));
        return after(i);
      case '[': {
        Json::Array& list = detail::JsonAccess::initArray(out);
        const std::size_t n = count(i);
        if (n > 0) {
          list.resize(n);
          std::size_t j = i + 1;
          for (Json& element : list) j = fill(j, element);
        }
        return after(i);
      }
      case '"': {
        const std::string_view s = text(word);
        detail::JsonAccess::initString(out, s.data(), s.size());
        return i + 1;
      }
      case 'l':
        detail::JsonAccess::initNumber(out, static_cast<double>(static_cast<std::int64_t>(tape_[i + 1])));
        return i + 2;
      case 'u':
        detail::JsonAccess::initNumber(out, static_cast<double>(tape_[i + 1]));
        return i + 2;
      case 'd': {
        double d;
        std::memcpy(&d, &tape_[i + 1], sizeof d);
        detail::JsonAccess::initNumber(out, d);
        return i + 2;
      }
      case 't':
        detail::JsonAccess::initBool(out, true);
        return i + 1;
      case 'f':
        detail::JsonAccess::initBool(out, false);
        return i + 1;
      default:  // 'n'
        return i + 1;
    }
  }

  // Appends a member with a null value and builds the value over it; the members' storage was reserved
  // for all of them, so nothing moves.
  std::size_t member(std::size_t j, std::vector<JsonObject::Member>& members, std::string_view key) {
    auto& added = members.emplace_back(std::piecewise_construct, std::forward_as_tuple(key.data(), key.size()),
                                       std::forward_as_tuple());
    return fill(j, added.second);
  }

  // A repeated key keeps the place of its first occurrence and the value of its last, as JSON.parse
  // does. Small objects look for repeats linearly, and only when a 64-bit signature of the keys seen
  // so far says the key may be one of them; large ones through an index.
  void object(std::size_t i, std::vector<JsonObject::Member>& members) {
    const std::size_t n = count(i);
    if (n == 0) return;
    members.reserve(n);
    std::size_t j = i + 1;
    if (n <= 32) {
      std::uint64_t seen = 0;
      for (std::size_t k = 0; k < n; ++k) {
        const std::string_view key = text(tape_[j++]);
        const std::uint64_t bit = signature(key);
        if ((seen & bit) != 0) {
          if (Json* existing = find(members, key)) {
            j = value(j, *existing);
            continue;
          }
        }
        seen |= bit;
        j = member(j, members, key);
      }
    } else {
      std::unordered_map<std::string_view, std::size_t> index;
      index.reserve(n);
      for (std::size_t k = 0; k < n; ++k) {
        const std::string_view key = text(tape_[j++]);
        auto [it, inserted] = index.emplace(key, members.size());
        if (!inserted) {
          j = value(j, members[it->second].second);
          continue;
        }
        j = member(j, members, key);
      }
    }
  }

  static std::uint64_t signature(std::string_view key) noexcept {
    unsigned h = static_cast<unsigned>(key.size()) * 7;
    if (!key.empty()) h += static_cast<unsigned char>(key.front()) + static_cast<unsigned char>(key.back()) * 3u;
    return std::uint64_t{1} << (h & 63);
  }

  static Json* find(std::vector<JsonObject::Member>& members, std::string_view key) noexcept {
    for (auto& member : members)
      if (member.first == key) return &member.second;
    return nullptr;
  }

  const std::uint64_t* tape_;
  const std::uint8_t* strings_;
};

// The root value of a successful parse (tape index 1).
Json buildRoot(const simdjson::dom::document& doc) {
  Json out;
  TapeBuilder(doc).value(1, out);
  return out;
}

// Numbers simdjson refuses but JavaScript reads (integers beyond 64 bits, magnitudes beyond a double).
bool parseBigIntegers(std::string_view text, Json& out);

}  // namespace

namespace detail {
// Gives the tape position of a parsed element (simdjson keeps it private but befriends this template).
struct ElementTape;
}  // namespace detail
}  // namespace qv

template <>
class simdjson::internal::string_builder<qv::detail::ElementTape> {
 public:
  static const simdjson::internal::tape_ref& of(const simdjson::dom::element& e) noexcept { return e.tape; }
};

namespace qv {

Json detail::jsonFromElement(simdjson::dom::element element) {
  const auto& ref = simdjson::internal::string_builder<detail::ElementTape>::of(element);
  Json out;
  TapeBuilder(*ref.doc).value(ref.json_index, out);
  return out;
}

namespace {

// The tape stores every value as 64-bit words: the type in the top byte, then a payload. Containers
// hold the index just past their closing word; strings hold their offset in the string buffer, where
// a 32-bit length, the bytes and a terminating zero lie; numbers take a second word.
constexpr std::uint64_t kTapeIndexMask = 0xFFFFFFFFu;

char tapeType(std::uint64_t word) noexcept { return static_cast<char>(word >> 56); }

// End (in the string buffer) of the last string among the tape words [begin, end), or 0 without one.
// Strings are stored in document order, so the last one ends the used part. Only the last children
// that can hold it are entered.
std::size_t lastStringEnd(const std::uint64_t* tape, const std::uint8_t* strings, std::size_t begin,
                          std::size_t end) {
  std::size_t last = 0;
  std::vector<std::size_t> after;  // containers after the last plain string, in order
  for (std::size_t i = begin; i < end;) {
    const char type = tapeType(tape[i]);
    if (type == '"') {
      const std::size_t offset = tape[i] & simdjson::internal::JSON_VALUE_MASK;
      std::uint32_t length = 0;
      std::memcpy(&length, strings + offset, sizeof length);
      last = offset + sizeof length + length + 1;
      after.clear();
      ++i;
    } else if (type == '{' || type == '[') {
      after.push_back(i);
      const std::size_t next = tape[i] & kTapeIndexMask;
      i = next > i ? next : i + 1;
    } else if (type == 'l' || type == 'u' || type == 'd') {
      i += 2;
    } else {
      ++i;
    }
  }
  for (auto it = after.rbegin(); it != after.rend(); ++it) {
    const std::size_t next = tape[*it] & kTapeIndexMask;
    if (next <= *it + 1) continue;
    if (std::size_t inner = lastStringEnd(tape, strings, *it + 1, next - 1)) return inner;
  }
  return last;
}

// The most the string buffer can hold for the parser's capacity (what simdjson allocates).
std::size_t stringCapacity(const simdjson::dom::document& doc) noexcept {
  const std::size_t capacity = doc.capacity();
  if (capacity == 0 || !doc.string_buf) return 0;
  return (5 * capacity / 3 + simdjson::SIMDJSON_PADDING + 63) / 64 * 64;
}

}  // namespace

std::size_t detail::usedStringBytes(const simdjson::dom::document& doc) noexcept {
  if (!doc.tape || !doc.string_buf || doc.capacity() == 0) return 0;
  const std::uint64_t* tape = doc.tape.get();
  if (tapeType(tape[0]) != 'r') return stringCapacity(doc);
  const std::size_t end = tape[0] & kTapeIndexMask;
  if (end < 2) return 0;
  try {
    // The parser copies strings in whole vector blocks: the last one may leave bytes up to a padding's
    // length behind its end.
    const std::size_t last = lastStringEnd(tape, doc.string_buf.get(), 1, end - 1);
    return last == 0 ? 0 : std::min(last + simdjson::SIMDJSON_PADDING, stringCapacity(doc));
  } catch (...) {
    return stringCapacity(doc);  // no memory for the walk: wipe everything
  }
}

void detail::PaddedText::assign(std::string_view text) {
  const std::size_t need = text.size() + simdjson::SIMDJSON_PADDING;
  if (capacity < need) {
    release();
    data = std::make_unique_for_overwrite<char[]>(need);
    capacity = need;
    adviseHugePages(data.get(), need);
  }
  if (!text.empty()) std::memcpy(data.get(), text.data(), text.size());
  std::memset(data.get() + text.size(), 0, simdjson::SIMDJSON_PADDING);
}

void detail::PaddedText::release() noexcept {
  secureWipe(data.get(), capacity);
  data.reset();
  capacity = 0;
}

namespace {

// Gives the parser room for `size` bytes of text before it parses, the way the parse itself would, so
// that the fresh buffers of a large document can get huge pages before their first touch (its tape,
// indexes and strings otherwise cost a page fault per 4 KiB, several times the parse itself). When
// anything fails here, the parse allocates and reports it as usual.
void prepareParser(simdjson::dom::parser& parser, std::size_t size) noexcept {
  if (size < detail::kHugePageAdviceFrom / 8 || size > parser.max_capacity()) return;
  const bool newDocument = parser.doc.capacity() < size;
  const bool newIndexes = parser.capacity() < size;
  if (newDocument) {
    if (parser.doc.allocate(size) != simdjson::SUCCESS) return;
    detail::adviseHugePages(parser.doc.tape.get(), (size + 3) * sizeof(std::uint64_t));
    detail::adviseHugePages(parser.doc.string_buf.get(), 5 * size / 3);
  }
  if (newIndexes) {
    if (parser.allocate(size, parser.max_depth()) != simdjson::SUCCESS) return;
    if (parser.implementation)
      detail::adviseHugePages(parser.implementation->structural_indexes.get(), size * sizeof(std::uint32_t));
  }
}

}  // namespace

detail::WipedParse::WipedParse(simdjson::dom::parser& parser, PaddedText& copy, std::string_view text)
    : parser_(parser), copy_(&copy), size_(text.size()) {
  copy.assign(text);
  prepareParser(parser_, size_);
  error_ = parser_.parse(copy.data.get(), size_, false).get(root_);
}

detail::WipedParse::WipedParse(simdjson::dom::parser& parser, const char* padded, std::size_t size)
    : parser_(parser), size_(size) {
  prepareParser(parser_, size_);
  error_ = parser_.parse(padded, size_, false).get(root_);
}

void detail::WipedParse::wipe() noexcept {
  if (wiped_) return;
  wiped_ = true;
  if (copy_) secureWipe(copy_->data.get(), size_);
  auto& doc = parser_.doc;
  // After a failed parse the tape cannot be trusted: wipe as much as the text could have filled.
  std::size_t used = error_ == simdjson::SUCCESS
                         ? usedStringBytes(doc)
                         : std::min(stringCapacity(doc), 5 * size_ / 3 + simdjson::SIMDJSON_PADDING);
  secureWipe(doc.string_buf.get(), used);
}

detail::WipedParse::~WipedParse() { wipe(); }

namespace {

// Texts above this size do not keep their parse buffers for the next parse on the thread.
constexpr std::size_t kKeepBuffersLimit = std::size_t{32} << 20;

struct ParseBuffers {
  simdjson::dom::parser parser;
  detail::PaddedText copy;
};

// The thread's parser and copy buffer, shared by both ways of parsing.
ParseBuffers& threadBuffers() {
  thread_local ParseBuffers buffers;
  return buffers;
}

// Frees the thread's buffers after a large parse.
struct ReleaseLarge {
  ParseBuffers& b;
  ~ReleaseLarge() {
    if (b.copy.capacity > kKeepBuffersLimit || b.parser.capacity() > kKeepBuffersLimit) {
      b.copy.release();
      b.parser = simdjson::dom::parser();
    }
  }
};

Json parsedRoot(const detail::WipedParse& parse, ParseBuffers& buffers, std::string_view text) {
  auto error = parse.error();
  if (error == simdjson::NUMBER_ERROR) {
    Json out;
    if (parseBigIntegers(text, out)) return out;
  }
  if (error) throw Err(ErrorCode::ENCODING_ERROR, simdjson::error_message(error));
  return buildRoot(buffers.parser.doc);
}

}  // namespace

Json unmarshal(std::string_view text) {
  if (text.empty()) throw Err(ErrorCode::ENCODING_ERROR, "Unexpected end of JSON input");
  ParseBuffers& buffers = threadBuffers();
  ReleaseLarge release{buffers};
  detail::WipedParse parse(buffers.parser, buffers.copy, text);
  return parsedRoot(parse, buffers, text);
}

Json unmarshalInPlace(std::string& text) {
  if (text.empty()) throw Err(ErrorCode::ENCODING_ERROR, "Unexpected end of JSON input");
  ParseBuffers& buffers = threadBuffers();
  ReleaseLarge release{buffers};
  const std::size_t size = text.size();
  // The parser reads a padding's worth of bytes past the end.
  text.resize(size + simdjson::SIMDJSON_PADDING, '\0');
  struct Trim {
    std::string& text;
    std::size_t size;
    bool released = false;
    ~Trim() {
      if (!released) text.resize(size);
    }
  } trim{text, size};
  detail::WipedParse parse(buffers.parser, text.data(), size);
  if (parse.error() == simdjson::SUCCESS) {
    // The value is built from the parser's tape and string buffer alone: the text is wiped and let go
    // first, so that a large body is not held beside the value built from it.
    secureWipe(text.data(), text.size());
    std::string().swap(text);
    trim.released = true;
  }
  return parsedRoot(parse, buffers, std::string_view(text.data(), trim.released ? 0 : size));
}

namespace {

// A small recursive-descent parser used only for documents with integers beyond 64 bits.
class SlowParser {
 public:
  explicit SlowParser(std::string_view s) : s_(s) {}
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
    return number(out);
  }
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
    while (pos_ < s_.size() && ((s_[pos_] >= '0' && s_[pos_] <= '9') || s_[pos_] == '.' || s_[pos_] == 'e' ||
                                 s_[pos_] == 'E' || s_[pos_] == '+' || s_[pos_] == '-'))
      ++pos_;
    if (pos_ == start) return false;
    std::string num(s_.substr(start, pos_ - start));
    if (!validNumber(num)) return false;
    out = Json(std::strtod(num.c_str(), nullptr));
    return true;
  }
  // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
  static bool validNumber(std::string_view n) {
    std::size_t i = 0;
    auto digit = [&](std::size_t k) { return k < n.size() && n[k] >= '0' && n[k] <= '9'; };
    if (i < n.size() && n[i] == '-') ++i;
    if (!digit(i)) return false;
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
    return i == n.size();
  }
  bool string(std::string& out) {
    std::size_t start = pos_;
    ++pos_;
    while (pos_ < s_.size() && s_[pos_] != '"') {
      if (s_[pos_] == '\\') ++pos_;
      ++pos_;
    }
    if (pos_ >= s_.size()) return false;
    ++pos_;
    simdjson::dom::parser p;
    detail::PaddedText copy;
    std::string_view sv;
    {
      detail::WipedParse parse(p, copy, s_.substr(start, pos_ - start));
      if (parse.error() || parse.root().get(sv)) {
        copy.release();
        return false;
      }
      out = std::string(sv);
    }
    copy.release();
    return true;
  }
  bool array(Json& out, int depth) {
    ++pos_;
    Json::Array arr;
    ws();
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
