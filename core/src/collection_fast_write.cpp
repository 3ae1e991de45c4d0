// Direct writing of an item collection's canonical text: items, fields and history entries go straight
// into a JsonWriter, member for member in the order of their field tables, byte for byte what the
// generic path (raw form, then canonical text) gives. Rare members (attachments, audit findings) are
// written through their generic raw form.

#include <string>

#include "quorvane/collection.hpp"
#include "quorvane/migrations.hpp"

namespace qv {
namespace {

// Bytes of text per item to reserve up front (a typical item with four fields takes about 660).
constexpr std::size_t kBytesPerItem = 768;

void writeTimestamp(JsonWriter& out, const Timestamp& t) {
  if (!t.valid()) {
    out.raw("null");
    return;
  }
  out.raw('"');
  out.raw(t.toISOString());
  out.raw('"');
}

void writeStrings(JsonWriter& out, const std::vector<std::string>& list) {
  out.raw('[');
  bool first = true;
  for (const auto& s : list) {
    if (!first) out.raw(',');
    first = false;
    out.quoted(s);
  }
  out.raw(']');
}

// `,"kind":"<kind>","version":"<latest>"}`: the tail of every record's raw form.
template <class Record>
void writeTail(JsonWriter& out) {
  out.raw(",\"kind\":");
  out.quoted(Record::KIND);
  out.raw(",\"version\":");
  out.quoted(LATEST_VERSION);
  out.raw('}');
}

void writeField(JsonWriter& out, const Field& f) {
  out.raw("{\"type\":");
  out.quoted(f.type);
  out.raw(",\"name\":");
  out.quoted(f.name);
  out.raw(",\"value\":");
  out.quoted(f.value);
  writeTail<Field>(out);
}

void writeFields(JsonWriter& out, const std::vector<Field>& fields) {
  out.raw('[');
  bool first = true;
  for (const auto& f : fields) {
    if (!first) out.raw(',');
    first = false;
    writeField(out, f);
  }
  out.raw(']');
}

void writeHistoryEntry(JsonWriter& out, const ItemHistoryEntry& h) {
  out.raw("{\"created\":");
  writeTimestamp(out, h.created);
  out.raw(",\"updatedBy\":");
  out.quoted(h.updatedBy);
  out.raw(",\"updated\":");
  writeTimestamp(out, h.updated);
  out.raw(",\"name\":");
  out.quoted(h.name);
  out.raw(",\"fields\":");
  writeFields(out, h.fields);
  out.raw(",\"tags\":");
  writeStrings(out, h.tags);
  writeTail<ItemHistoryEntry>(out);
}

// A member through its generic codec (for members that are rare or small).
template <class T>
void writeGeneric(JsonWriter& out, const T& value) {
  auto raw = Codec<T>::encode(value, LATEST_VERSION);
  if (raw) out.value(*raw);
  else out.raw("null");
}

void writeItem(JsonWriter& out, const VaultItem& item) {
  out.raw("{\"id\":");
  out.quoted(item.id);
  out.raw(",\"name\":");
  out.quoted(item.name);
  if (item.icon) {
    out.raw(",\"icon\":");
    out.quoted(*item.icon);
  }
  out.raw(",\"fields\":");
  writeFields(out, item.fields);
  out.raw(",\"tags\":");
  writeStrings(out, item.tags);
  out.raw(",\"updated\":");
  writeTimestamp(out, item.updated);
  out.raw(",\"updatedBy\":");
  out.quoted(item.updatedBy);
  out.raw(",\"favorited\":");
  writeStrings(out, item.favorited);
  out.raw(",\"attachments\":");
  if (item.attachments.empty()) out.raw("[]");
  else writeGeneric(out, item.attachments);
  out.raw(",\"auditResults\":");
  if (item.auditResults.empty()) out.raw("[]");
  else writeGeneric(out, item.auditResults);
  if (item.lastAudited) {
    out.raw(",\"lastAudited\":");
    writeTimestamp(out, *item.lastAudited);
  }
  if (item.expiresAfter) {
    out.raw(",\"expiresAfter\":");
    out.number(static_cast<double>(*item.expiresAfter));
  }
  out.raw(",\"history\":[");
  bool first = true;
  for (const auto& h : item.history) {
    if (!first) out.raw(',');
    first = false;
    writeHistoryEntry(out, h);
  }
  out.raw(']');
  writeTail<VaultItem>(out);
}

}  // namespace

void VaultItemCollection::writeJSON(JsonWriter& out) const {
  out.raw("{\"items\":[");
  bool first = true;
  for (const auto& entry : items_) {
    if (!first) out.raw(',');
    first = false;
    writeItem(out, entry.value);
  }
  out.raw("],\"changes\":[");
  first = true;
  for (const auto& entry : changes_) {
    if (!first) out.raw(',');
    first = false;
    out.raw('[');
    out.quoted(entry.key);
    out.raw(',');
    writeTimestamp(out, entry.value);
    out.raw(']');
  }
  out.raw(']');
  writeTail<VaultItemCollection>(out);
}

std::string VaultItemCollection::toJSON() const {
  JsonWriter out(items_.size() * kBytesPerItem + 128, true);
  writeJSON(out);
  return out.str();
}

Bytes VaultItemCollection::toBytes() const {
  JsonWriter out(items_.size() * kBytesPerItem + 128, true);
  writeJSON(out);
  BytesView b = out.bytes();
  return Bytes(b.begin(), b.end());
}

SecretBytes VaultItemCollection::toSecretBytes() const {
  JsonWriter out(items_.size() * kBytesPerItem + 128, true);
  writeJSON(out);
  return SecretBytes(out.bytes());
}

}  // namespace qv
