#pragma once
// Enumerations in the raw form: each constant travels as a fixed wire value (a text such as "totp", or a
// number such as a role). A record field of an enumeration type reads and writes through its table.
//
//   template <> struct EnumWire<FieldType> {
//     static constexpr std::array<std::pair<FieldType, std::string_view>, 2> table = {{...}};
//   };

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "quorvane/encoding/codec.hpp"

namespace qv {

/// Specialise with a `static constexpr table` of (constant, wire value) pairs; wire values are texts or integers.
template <class E>
struct EnumWire;

/// The wire value of a constant.
template <class E>
[[nodiscard]] constexpr auto toWire(E value) {
  for (const auto& [e, w] : EnumWire<E>::table)
    if (e == value) return w;
  return EnumWire<E>::table[0].second;
}

/// The constant for a wire value; nothing when it is not in the table.
template <class E, class W>
[[nodiscard]] constexpr std::optional<E> fromWire(const W& wire) {
  for (const auto& [e, w] : EnumWire<E>::table)
    if (w == wire) return e;
  return std::nullopt;
}

/// An enumeration field: its wire value; an unknown wire value fails the read with ENCODING_ERROR.
template <class E>
struct Codec<E, std::enable_if_t<std::is_enum_v<E>>> {
  using Wire = std::decay_t<decltype(EnumWire<E>::table[0].second)>;
  static std::optional<Json> encode(E v, std::string_view) {
    if constexpr (std::is_same_v<Wire, std::string_view>) return Json(std::string(toWire(v)));
    else return Json(static_cast<double>(toWire(v)));
  }
  static void decode(Json&& raw, E& out) {
    std::optional<E> value;
    if constexpr (std::is_same_v<Wire, std::string_view>) {
      if (!raw.isString()) badRawValue("text");
      value = fromWire<E>(std::string_view(raw.asString()));
    } else {
      if (!raw.isNumber()) badRawValue("number");
      double d = raw.asNumber();
      for (const auto& [e, w] : EnumWire<E>::table)
        if (static_cast<double>(w) == d) value = e;
    }
    if (!value) badRawValue("one of the known values");
    out = *value;
  }
};

}  // namespace qv
