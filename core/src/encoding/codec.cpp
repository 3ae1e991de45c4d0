/*
 * Converts bytes, secret bytes, timestamps and ordered sets to and from raw Json values. Each
 * decode checks the raw type first and throws ENCODING_ERROR through badRawValue on a mismatch;
 * each encode produces a form that its decode accepts.
 */
#include "quorvane/encoding/codec.hpp"

#include "quorvane/encoding/encoding.hpp"

namespace qv {

void badRawValue(std::string_view expected) {
  throw Err(ErrorCode::ENCODING_ERROR, "Raw value has the wrong type: expected " + std::string(expected));
}

std::optional<Json> Codec<Bytes>::encode(const Bytes& v, std::string_view) { return Json(bytesToBase64(v)); }

void Codec<Bytes>::decode(Json&& raw, Bytes& out) {
  if (!raw.isString()) badRawValue("base64 text");
  out = base64ToBytes(raw.asString());
}

std::optional<Json> Codec<SecretBytes>::encode(const SecretBytes& v, std::string_view) {
  return Json(bytesToBase64(v.view()));
}

void Codec<SecretBytes>::decode(Json&& raw, SecretBytes& out) {
  if (!raw.isString()) badRawValue("base64 text");
  out = SecretBytes::adopt(base64ToBytes(raw.asString()));
  // The base64 text is as sensitive as the bytes it encodes, so the raw copy is wiped once it is
  // decoded.
  raw.wipe();
}

std::optional<Json> Codec<Timestamp>::encode(const Timestamp& v, std::string_view) {
  // An invalid time becomes null, which decode reads back as a default Timestamp.
  if (!v.valid()) return Json();
  return Json(v.toISOString());
}

void Codec<Timestamp>::decode(Json&& raw, Timestamp& out) {
  if (raw.isNull()) out = Timestamp();
  else if (raw.isString()) out = Timestamp::parse(raw.asString());
  else if (raw.isNumber()) out = Timestamp::fromMillis(raw.asNumber());
  else badRawValue("date");
}

std::optional<Json> Codec<OrderedSet>::encode(const OrderedSet& v, std::string_view) {
  Json::Array out;
  out.reserve(v.size());
  for (const auto& s : v) out.emplace_back(s);
  return Json(std::move(out));
}

void Codec<OrderedSet>::decode(Json&& raw, OrderedSet& out) {
  if (!raw.isArray()) badRawValue("list");
  // Cleared before the loop, so a non-text element throws with the earlier ones already in out.
  out.clear();
  for (auto& e : raw.asArray()) {
    if (!e.isString()) badRawValue("list of texts");
    out.insert(std::move(e.asString()));
  }
}

}  // namespace qv
