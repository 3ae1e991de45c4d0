#pragma once
// Plain (kind-less) records embedded in the model's records (references, tags, vault entries) and the
// protocol's: reading and writing their members through the field codecs.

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

}  // namespace qv::detail
