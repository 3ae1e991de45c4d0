#pragma once
// An ordered JSON value (objects keep their member order) with the canonical text form.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace qv {

class Json;

namespace detail {
struct JsonAccess;  // the parser's and writer's direct access to the representation
}  // namespace detail

/// A JSON object: members in the order in which they were added or parsed.
class JsonObject {
 public:
  using Member = std::pair<std::string, Json>;
  using iterator = std::vector<Member>::iterator;
  using const_iterator = std::vector<Member>::const_iterator;

  JsonObject() = default;
  JsonObject(std::initializer_list<Member> members);

  [[nodiscard]] std::size_t size() const noexcept;
  [[nodiscard]] bool empty() const noexcept;
  iterator begin() noexcept;
  iterator end() noexcept;
  const_iterator begin() const noexcept;
  const_iterator end() const noexcept;
  void reserve(std::size_t n);

  /// The member's value, or null when there is no such member.
  [[nodiscard]] const Json* find(std::string_view key) const noexcept;
  [[nodiscard]] Json* find(std::string_view key) noexcept;
  [[nodiscard]] bool contains(std::string_view key) const noexcept;
  /// Sets a member: replaces the value in place or appends a new member at the end.
  Json& set(std::string_view key, Json value);
  /// Appends without looking for an existing member (the caller knows the key is new).
  Json& append(std::string key, Json value);
  /// Removes a member; true when there was one.
  bool erase(std::string_view key);
  /// The member's value; appended as null when missing.
  Json& operator[](std::string_view key);

  friend bool operator==(const JsonObject& a, const JsonObject& b);

 private:
  friend struct detail::JsonAccess;
  std::vector<Member> members_;
};

/// A JSON value: null, boolean, number (a double, as in JavaScript), text, list or ordered object.
class Json {
 public:
  using Array = std::vector<Json>;
  using Object = JsonObject;
  enum class Type : std::uint8_t { Null, Bool, Number, String, Array, Object };

  Json() noexcept = default;
  Json(std::nullptr_t) noexcept {}
  Json(bool b) noexcept : v_(b) {}
  Json(double d) noexcept : v_(d) {}
  Json(int i) noexcept : v_(static_cast<double>(i)) {}
  Json(long i) noexcept : v_(static_cast<double>(i)) {}
  Json(long long i) noexcept : v_(static_cast<double>(i)) {}
  Json(unsigned i) noexcept : v_(static_cast<double>(i)) {}
  Json(unsigned long i) noexcept : v_(static_cast<double>(i)) {}
  Json(unsigned long long i) noexcept : v_(static_cast<double>(i)) {}
  Json(std::string s) noexcept : v_(std::move(s)) {}
  Json(std::string_view s) : v_(std::string(s)) {}
  Json(const char* s) : v_(std::string(s)) {}
  Json(Array a) noexcept : v_(std::move(a)) {}
  Json(Object o) noexcept : v_(std::move(o)) {}

  [[nodiscard]] static Json object() { return Json(Object{}); }
  [[nodiscard]] static Json array() { return Json(Array{}); }

  [[nodiscard]] Type type() const noexcept { return static_cast<Type>(v_.index()); }
  [[nodiscard]] bool isNull() const noexcept { return type() == Type::Null; }
  [[nodiscard]] bool isBool() const noexcept { return type() == Type::Bool; }
  [[nodiscard]] bool isNumber() const noexcept { return type() == Type::Number; }
  [[nodiscard]] bool isString() const noexcept { return type() == Type::String; }
  [[nodiscard]] bool isArray() const noexcept { return type() == Type::Array; }
  [[nodiscard]] bool isObject() const noexcept { return type() == Type::Object; }

  // Typed access; each throws ENCODING_ERROR when the value has another type.
  [[nodiscard]] bool asBool() const;
  [[nodiscard]] double asNumber() const;
  [[nodiscard]] const std::string& asString() const;
  [[nodiscard]] std::string& asString();
  [[nodiscard]] const Array& asArray() const;
  [[nodiscard]] Array& asArray();
  [[nodiscard]] const Object& asObject() const;
  [[nodiscard]] Object& asObject();

  /// Object member look-up; null when this is not an object or has no such member.
  [[nodiscard]] const Json* find(std::string_view key) const noexcept;
  [[nodiscard]] Json* find(std::string_view key) noexcept;
  /// Object member access, creating the member (and turning null into an object) when needed.
  Json& operator[](std::string_view key);
  /// Appends to a list (turning null into a list).
  void push_back(Json value);

  friend bool operator==(const Json& a, const Json& b);

  /// Overwrites every text in this value before it is dropped (for plaintexts of secrets).
  void wipe() noexcept;

 private:
  friend struct detail::JsonAccess;
  std::variant<std::nullptr_t, bool, double, std::string, Array, Object> v_;
};

// JsonObject's members that need Json to be complete.
inline std::size_t JsonObject::size() const noexcept { return members_.size(); }
inline bool JsonObject::empty() const noexcept { return members_.empty(); }
inline JsonObject::iterator JsonObject::begin() noexcept { return members_.begin(); }
inline JsonObject::iterator JsonObject::end() noexcept { return members_.end(); }
inline JsonObject::const_iterator JsonObject::begin() const noexcept { return members_.begin(); }
inline JsonObject::const_iterator JsonObject::end() const noexcept { return members_.end(); }
inline void JsonObject::reserve(std::size_t n) { members_.reserve(n); }
inline bool JsonObject::contains(std::string_view key) const noexcept { return find(key) != nullptr; }

/// The canonical JSON text of a value: exactly what a JavaScript engine's JSON.stringify gives.
[[nodiscard]] std::string marshal(const Json& value);
/// Appends the canonical text of a value to `out`.
void marshalTo(std::string& out, const Json& value);
/// Appends a number as JavaScript writes it in JSON (non-finite as null, -0 as 0).
void appendNumber(std::string& out, double value);
/// Appends a text as a quoted JSON string with the canonical escapes.
void appendQuoted(std::string& out, std::string_view text);
/// Parses JSON text keeping member order (a repeated member keeps its first place and its last value).
/// Fails with ENCODING_ERROR and the parser's message on malformed text.
[[nodiscard]] Json unmarshal(std::string_view text);

}  // namespace qv
