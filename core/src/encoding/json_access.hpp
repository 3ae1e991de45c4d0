#pragma once
// Direct access to Json's representation for the parser (which builds values in place) and the
// writer (which reads them without the checks of the typed accessors).

#include <memory>
#include <string>
#include <variant>
#include <utility>
#include <vector>

#include "quorvane/encoding/json.hpp"

namespace qv::detail {

struct JsonAccess {
  /// The value's variant.
  static auto& of(Json& j) noexcept { return j.v_; }
  static const auto& of(const Json& j) noexcept { return j.v_; }
  /// An object's members.
  static std::vector<JsonObject::Member>& members(JsonObject& o) noexcept { return o.members_; }
  static const std::vector<JsonObject::Member>& members(const JsonObject& o) noexcept { return o.members_; }

  /// Turns the value into an empty list / object / text in place and returns it.
  static Json::Array& makeArray(Json& j) { return j.v_.emplace<Json::Array>(); }
  static std::vector<JsonObject::Member>& makeObject(Json& j) { return j.v_.emplace<JsonObject>().members_; }
  static void makeString(Json& j, const char* data, std::size_t size) { j.v_.emplace<std::string>(data, size); }
  static void makeNumber(Json& j, double d) noexcept { j.v_.emplace<double>(d); }
  static void makeBool(Json& j, bool b) noexcept { j.v_.emplace<bool>(b); }
  static void makeNull(Json& j) noexcept { j.v_.emplace<std::nullptr_t>(); }

  // The same for a value known to be null (freshly constructed): the value is built over it without
  // destroying the null first, which has nothing to release.
  static Json::Array& initArray(Json& j) noexcept {
    return *std::get_if<Json::Array>(std::construct_at(&j.v_, std::in_place_type<Json::Array>));
  }
  static std::vector<JsonObject::Member>& initObject(Json& j) noexcept {
    return std::get_if<JsonObject>(std::construct_at(&j.v_, std::in_place_type<JsonObject>))->members_;
  }
  static std::string& initString(Json& j, const char* data, std::size_t size) {
    return *std::get_if<std::string>(std::construct_at(&j.v_, std::in_place_type<std::string>, data, size));
  }
  static void initNumber(Json& j, double d) noexcept { std::construct_at(&j.v_, std::in_place_type<double>, d); }
  static void initBool(Json& j, bool b) noexcept { std::construct_at(&j.v_, std::in_place_type<bool>, b); }
};

}  // namespace qv::detail
