#pragma once
// Plain (kind-less) records embedded in the model's records (references, tags, vault entries) and the
// protocol's: reading and writing their members through the field codecs, and text lengths as the
// limits count them.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "quorvane/encoding/codec.hpp"
#include "quorvane/encoding/json.hpp"

namespace qv::detail {

/// The object a plain record is read from; ENCODING_ERROR for anything else.
inline JsonObject& plainObject(Json& raw) {
  if (!raw.isObject()) badRawValue("object");
  return raw.asObject();
}

/// Reads a member through its field codec when it is present and not null; leaves `out` alone otherwise.
template <class T>
void readMember(JsonObject& object, std::string_view name, T& out) {
  Json* value = object.find(name);
  if (value == nullptr || value->isNull()) return;
  Codec<T>::decode(std::move(*value), out);
}

/// Appends a member written through its field codec, unless the codec leaves it absent.
template <class T>
void writeMember(JsonObject& object, std::string_view name, const T& value) {
  auto raw = Codec<T>::encode(value, {});
  if (raw) object.append(std::string(name), std::move(*raw));
}

/// The length of a UTF-8 text in UTF-16 code units (how the name and e-mail limits are counted).
/// A byte that starts no well-formed sequence counts as one unit.
inline std::size_t utf16Length(std::string_view text) noexcept {
  std::size_t units = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    if (i + len > text.size()) len = 1;
    for (std::size_t k = 1; k < len; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
        len = 1;
        break;
      }
    }
    units += len == 4 ? 2 : 1;
    i += len;
  }
  return units;
}

}  // namespace qv::detail
