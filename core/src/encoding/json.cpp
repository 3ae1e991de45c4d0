/*
 * Implements Json's checked accessors and JsonObject, a vector of key and value pairs that keeps
 * insertion order and is searched linearly from the front. Json::find gives nullptr for a missing
 * key or a non-object, while accessors such as asString throw ENCODING_ERROR on the wrong type.
 * Json's operator[] and push_back turn a null value into a container, so nested values can be
 * built without setting them up first.
 */
#include <algorithm>

#include "quorvane/encoding/bytes.hpp"
#include "quorvane/encoding/error.hpp"
#include "quorvane/encoding/json.hpp"

namespace qv {
namespace {

[[noreturn]] void wrongType(const char* expected) {
  throw Err(ErrorCode::ENCODING_ERROR, std::string("JSON value is not ") + expected);
}

}  // namespace

JsonObject::JsonObject(std::initializer_list<Member> members) {
  members_.reserve(members.size());
  // Goes through set, so a repeated key keeps its first place and takes the last value: a=1, b=2,
  // a=3 gives a=3, b=2.
  for (const auto& m : members) set(m.first, m.second);
}

const Json* JsonObject::find(std::string_view key) const noexcept {
  for (const auto& m : members_)
    if (m.first == key) return &m.second;
  return nullptr;
}

Json* JsonObject::find(std::string_view key) noexcept {
  for (auto& m : members_)
    if (m.first == key) return &m.second;
  return nullptr;
}

Json& JsonObject::set(std::string_view key, Json value) {
  if (Json* existing = find(key)) {
    *existing = std::move(value);
    return *existing;
  }
  // Adding a member may reallocate the vector, so references and pointers obtained earlier from
  // set, append or find must not be used afterwards.
  members_.emplace_back(std::string(key), std::move(value));
  return members_.back().second;
}

// Adds without looking for the key, so the caller must know it is new: find would reach only the
// first of two equal keys.
Json& JsonObject::append(std::string key, Json value) {
  members_.emplace_back(std::move(key), std::move(value));
  return members_.back().second;
}

bool JsonObject::erase(std::string_view key) {
  auto it = std::find_if(members_.begin(), members_.end(), [&](const Member& m) { return m.first == key; });
  if (it == members_.end()) return false;
  members_.erase(it);
  return true;
}

Json& JsonObject::operator[](std::string_view key) {
  if (Json* existing = find(key)) return *existing;
  members_.emplace_back(std::string(key), Json());
  return members_.back().second;
}

// Compares the vectors in order, so the same members in another order are unequal.
bool operator==(const JsonObject& a, const JsonObject& b) { return a.members_ == b.members_; }

bool Json::asBool() const {
  if (!isBool()) wrongType("a boolean");
  return std::get<bool>(v_);
}
double Json::asNumber() const {
  if (!isNumber()) wrongType("a number");
  return std::get<double>(v_);
}
const std::string& Json::asString() const {
  if (!isString()) wrongType("a text");
  return std::get<std::string>(v_);
}
std::string& Json::asString() {
  if (!isString()) wrongType("a text");
  return std::get<std::string>(v_);
}
const Json::Array& Json::asArray() const {
  if (!isArray()) wrongType("a list");
  return std::get<Array>(v_);
}
Json::Array& Json::asArray() {
  if (!isArray()) wrongType("a list");
  return std::get<Array>(v_);
}
const Json::Object& Json::asObject() const {
  if (!isObject()) wrongType("an object");
  return std::get<Object>(v_);
}
Json::Object& Json::asObject() {
  if (!isObject()) wrongType("an object");
  return std::get<Object>(v_);
}

const Json* Json::find(std::string_view key) const noexcept {
  if (!isObject()) return nullptr;
  return std::get<Object>(v_).find(key);
}

Json* Json::find(std::string_view key) noexcept {
  if (!isObject()) return nullptr;
  return std::get<Object>(v_).find(key);
}

Json& Json::operator[](std::string_view key) {
  // Only null is converted; on another non-object, asObject throws.
  if (isNull()) v_ = Object{};
  return asObject()[key];
}

void Json::push_back(Json value) {
  if (isNull()) v_ = Array{};
  asArray().push_back(std::move(value));
}

bool operator==(const Json& a, const Json& b) { return a.v_ == b.v_; }

// Overwrites texts and keys throughout the tree. Lists and objects keep their number of entries,
// and numbers and booleans keep their values.
void Json::wipe() noexcept {
  switch (type()) {
    case Type::String: {
      auto& s = std::get<std::string>(v_);
      // Covers the capacity rather than the size, since a longer earlier text may have left
      // characters behind the current end.
      secureWipe(s.data(), s.capacity());
      s.clear();
      break;
    }
    case Type::Array:
      for (auto& e : std::get<Array>(v_)) e.wipe();
      break;
    case Type::Object:
      for (auto& m : std::get<Object>(v_)) {
        secureWipe(m.first.data(), m.first.capacity());
        m.second.wipe();
      }
      break;
    default:
      break;
  }
}

}  // namespace qv
