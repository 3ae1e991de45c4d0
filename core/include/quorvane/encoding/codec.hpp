#pragma once
// Field codecs: how a field's C++ type is written to and read from the raw form.
// Codec<T>::encode(value, version) gives the raw value or nothing (absent);
// Codec<T>::decode(raw, value) reads a raw member value, which may be null.

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "quorvane/encoding/bytes.hpp"
#include "quorvane/encoding/error.hpp"
#include "quorvane/encoding/json.hpp"
#include "quorvane/encoding/ordered_set.hpp"
#include "quorvane/encoding/timestamp.hpp"

namespace qv {

template <class T, class Enable = void>
struct Codec;

/// Fails reading with ENCODING_ERROR: the raw value has the wrong type or range for its field.
[[noreturn]] void badRawValue(std::string_view expected);

/// Plain text.
template <>
struct Codec<std::string> {
  static std::optional<Json> encode(const std::string& v, std::string_view) { return Json(v); }
  static void decode(Json&& raw, std::string& out) {
    if (!raw.isString()) badRawValue("text");
    out = std::move(raw.asString());
  }
};

template <>
struct Codec<bool> {
  static std::optional<Json> encode(bool v, std::string_view) { return Json(v); }
  static void decode(Json&& raw, bool& out) {
    if (!raw.isBool()) badRawValue("boolean");
    out = raw.asBool();
  }
};

template <>
struct Codec<double> {
  static std::optional<Json> encode(double v, std::string_view) { return Json(v); }
  static void decode(Json&& raw, double& out) {
    if (!raw.isNumber()) badRawValue("number");
    out = raw.asNumber();
  }
};

/// Integers travel as JSON numbers and must read back as whole numbers within range.
template <class T>
struct Codec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static std::optional<Json> encode(T v, std::string_view) { return Json(static_cast<double>(v)); }
  static void decode(Json&& raw, T& out) {
    if (!raw.isNumber()) badRawValue("number");
    double d = raw.asNumber();
    if (!std::isfinite(d) || std::trunc(d) != d || d < static_cast<double>(std::numeric_limits<T>::min()) ||
        d > static_cast<double>(std::numeric_limits<T>::max()))
      badRawValue("integer");
    out = static_cast<T>(d);
  }
};

/// Untyped values are copied unchanged.
template <>
struct Codec<Json> {
  static std::optional<Json> encode(const Json& v, std::string_view) { return v; }
  static void decode(Json&& raw, Json& out) { out = std::move(raw); }
};

/// AsBytes: URL-safe base64 without padding; reads either alphabet.
template <>
struct Codec<Bytes> {
  static std::optional<Json> encode(const Bytes& v, std::string_view);
  static void decode(Json&& raw, Bytes& out);
};

/// AsBytes for secrets that live inside a container's plaintext.
template <>
struct Codec<SecretBytes> {
  static std::optional<Json> encode(const SecretBytes& v, std::string_view);
  static void decode(Json&& raw, SecretBytes& out);
};

/// AsDate: ISO 8601 text in UTC with milliseconds; invalid is written as null. Reads text or milliseconds.
template <>
struct Codec<Timestamp> {
  static std::optional<Json> encode(const Timestamp& v, std::string_view);
  static void decode(Json&& raw, Timestamp& out);
};

/// AsSet: a list of the members in insertion order.
template <>
struct Codec<OrderedSet> {
  static std::optional<Json> encode(const OrderedSet& v, std::string_view);
  static void decode(Json&& raw, OrderedSet& out);
};

/// An optional field is absent (not written) while it holds nothing; null reads as nothing, and so does a
/// date that does not read as one (it would be written as null, which reads as nothing).
template <class T>
struct Codec<std::optional<T>> {
  static std::optional<Json> encode(const std::optional<T>& v, std::string_view version) {
    if (!v) return std::nullopt;
    return Codec<T>::encode(*v, version);
  }
  static void decode(Json&& raw, std::optional<T>& out) {
    if (raw.isNull()) {
      out.reset();
      return;
    }
    T value{};
    Codec<T>::decode(std::move(raw), value);
    if constexpr (std::is_same_v<T, Timestamp>) {
      if (!value.valid()) {
        out.reset();
        return;
      }
    }
    out = std::move(value);
  }
};

/// A list applies the element codec to each element.
template <class T>
struct Codec<std::vector<T>, std::enable_if_t<!std::is_same_v<T, std::uint8_t>>> {
  static std::optional<Json> encode(const std::vector<T>& v, std::string_view version) {
    Json::Array out;
    out.reserve(v.size());
    for (const auto& e : v) {
      auto raw = Codec<T>::encode(e, version);
      out.push_back(raw ? std::move(*raw) : Json());
    }
    return Json(std::move(out));
  }
  static void decode(Json&& raw, std::vector<T>& out) {
    if (!raw.isArray()) badRawValue("list");
    auto& arr = raw.asArray();
    out.clear();
    out.reserve(arr.size());
    for (auto& e : arr) {
      T value{};
      Codec<T>::decode(std::move(e), value);
      out.push_back(std::move(value));
    }
  }
};

}  // namespace qv
