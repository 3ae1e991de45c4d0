/*
 * Converts objects to and from a raw JSON form by walking a table of field descriptors that write
 * a field out of an object and read it back. Writing passes through toRaw, which adds the kind and
 * then downgrades to the requested version; reading passes through fromRaw, which upgrades first,
 * fills the fields and validates last. The text and byte forms are layers over these two, while
 * writeMembers streams field by field without building the whole raw object.
 */
#include "quorvane/encoding/serializable.hpp"

#include <algorithm>
#include <iostream>

#include "quorvane/encoding/encoding.hpp"
#include "quorvane/encoding/error.hpp"
#include "quorvane/encoding/json_writer.hpp"
#include "quorvane/encoding/migrations.hpp"

namespace qv {

const FieldDesc* FieldTable::find(std::string_view name) const noexcept {
  for (const auto& f : fields_)
    if (f.name == name) return &f;
  return nullptr;
}

// Replaces an entry of the same name where it stands, so names stay unique and the field order
// does not shift; a new name goes to the end.
void FieldTable::put(FieldDesc field) {
  for (auto& f : fields_) {
    if (f.name == field.name) {
      f = std::move(field);
      return;
    }
  }
  fields_.push_back(std::move(field));
}

Json Serializable::toRaw(std::string_view version) const {
  Json raw = _toRaw(version);
  raw.asObject().set("kind", Json(std::string(kind())));
  downgrade(kind(), raw, version.empty() ? LATEST_VERSION : version);
  return raw;
}

Serializable& Serializable::fromRaw(Json raw) {
  if (!raw.isObject()) throw Err(ErrorCode::ENCODING_ERROR, "Raw form is not an object");
  // Has to run before _fromRaw, which silently drops members whose names are not in the field
  // table.
  upgrade(kind(), raw);
  _fromRaw(std::move(raw));
  bool ok = false;
  try {
    ok = validate();
  } catch (...) {
    ok = false;
  }
  // A validate that throws counts as false, so callers get ENCODING_ERROR either way; the fields
  // have already been overwritten by then.
  if (!ok) {
    // Diagnostic line: the kind only; the raw object may hold secrets and never goes to the log.
    std::cerr << "failed to validate " << kind() << "\n";
    throw Err(ErrorCode::ENCODING_ERROR);
  }
  return *this;
}

Json Serializable::_toRaw(std::string_view version) const {
  const auto& table = fieldTable();
  JsonObject raw;
  raw.reserve(table.fields().size() + 2);
  for (const auto& f : table.fields()) {
    auto value = f.write(*this, version);
    if (value) raw.append(f.name, std::move(*value));
  }
  return Json(std::move(raw));
}

void Serializable::_fromRaw(Json&& raw) {
  const auto& table = fieldTable();
  // Driven by the members present, so a field the raw form lacks keeps its current value.
  for (auto& [name, value] : raw.asObject()) {
    if (name == "kind") continue;
    const FieldDesc* f = table.find(name);
    if (f == nullptr) continue;
    f->read(*this, std::move(value));
  }
}

std::string Serializable::toJSON() const { return marshal(toRaw()); }

void Serializable::writeJSON(JsonWriter& out) const { out.value(toRaw()); }

void Serializable::writeMembers(JsonWriter& out, const MemberWriter& custom) const {
  out.raw('{');
  bool first = true;
  for (const auto& f : fieldTable().fields()) {
    if (f.name == "kind" || f.name == "version") continue;  // written below, as toRaw sets them
    // True means the custom writer has dealt with the field; if it writes a member it must keep
    // `first` up to date, or the commas go wrong.
    if (custom && custom(f.name, out, first)) continue;
    auto value = f.write(*this, {});
    if (!value) continue;
    beginMember(out, f.name, first);
    out.value(*value);
  }
  beginMember(out, "kind", first);
  out.quoted(kind());
  beginMember(out, "version", first);
  out.quoted(LATEST_VERSION);
  out.raw('}');
}

void Serializable::beginMember(JsonWriter& out, std::string_view name, bool& first) {
  if (!first) out.raw(',');
  first = false;
  out.key(name);
}

void Serializable::writeBase64(JsonWriter& out, BytesView bytes) {
  // Encoded straight into the writer: vault data runs to megabytes.
  out.raw('"');
  bytesToBase64Into(bytes, out.extend(base64Size(bytes.size())));
  out.raw('"');
}

Serializable& Serializable::fromJSON(std::string_view text) { return fromRaw(unmarshal(text)); }

Bytes Serializable::toBytes() const {
  std::string text = toJSON();
  Bytes out(text.begin(), text.end());
  secureWipe(text.data(), text.size());
  return out;
}

Serializable& Serializable::fromBytes(BytesView bytes) {
  std::string text = bytesToString(bytes);
  try {
    fromJSON(text);
  } catch (...) {
    // The copy is wiped on the failing path too, before the exception travels on.
    secureWipe(text.data(), text.size());
    throw;
  }
  secureWipe(text.data(), text.size());
  return *this;
}

}  // namespace qv
