// Direct writing of an item collection's canonical text: items, fields and history entries go straight
// into a JsonWriter, member for member in the order of their field tables, byte for byte what the
// generic path (raw form, then canonical text) gives. Rare members (attachments, audit findings) are
// written through their generic raw form.

#include <cstdint>
#include <cstring>
#include <exception>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>

#include "quorvane/encoding/migrations.hpp"
#include "quorvane/model/collection.hpp"

namespace qv {
namespace {

// Bytes of text per item to reserve up front (a typical item with four fields takes about 660).
constexpr std::size_t kBytesPerItem = 768;

// `out.quoted(text)` (kept as a name of its own for the writers below).
inline void quoted(JsonWriter& out, std::string_view text) { out.quoted(text); }

void putDigits(char* p, unsigned value, int width) noexcept {
  for (int i = width - 1; i >= 0; --i) {
    p[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

// `"` + toISOString() + `"` (null when invalid), formatted here for the years 0 to 9999.
void writeTimestamp(JsonWriter& out, const Timestamp& t) {
  if (!t.valid()) {
    out.raw("null");
    return;
  }
  const std::int64_t ms = t.millis();
  const std::int64_t days = ms >= 0 ? ms / 86'400'000 : -((-ms + 86'399'999) / 86'400'000);
  const std::int64_t rem = ms - days * 86'400'000;
  const CivilDate date = civilFromDays(days);
  if (date.year < 0 || date.year > 9999) {
    out.raw('"');
    out.raw(t.toISOString());
    out.raw('"');
    return;
  }
  char buf[26] = "\"0000-00-00T00:00:00.000Z";
  putDigits(buf + 1, static_cast<unsigned>(date.year), 4);
  putDigits(buf + 6, date.month, 2);
  putDigits(buf + 9, date.day, 2);
  putDigits(buf + 12, static_cast<unsigned>(rem / 3'600'000), 2);
  putDigits(buf + 15, static_cast<unsigned>(rem / 60'000 % 60), 2);
  putDigits(buf + 18, static_cast<unsigned>(rem / 1000 % 60), 2);
  putDigits(buf + 21, static_cast<unsigned>(rem % 1000), 3);
  out.raw(std::string_view(buf, 25));
  out.raw('"');
}

// `[e1,e2,...]` with each element written by `writeOne`.
template <class List, class WriteOne>
void writeList(JsonWriter& out, const List& list, WriteOne writeOne) {
  out.raw('[');
  bool first = true;
  for (const auto& e : list) {
    if (!first) out.raw(',');
    first = false;
    writeOne(out, e);
  }
  out.raw(']');
}

void writeStrings(JsonWriter& out, const std::vector<std::string>& list) {
  writeList(out, list, [](JsonWriter& o, const std::string& e) { quoted(o, e); });
}

// `,"kind":"<kind>","version":"<latest>"}`: the tail of every record's raw form.
template <class Record>
void writeTail(JsonWriter& out) {
  static const std::string tail = [] {
    JsonWriter w(64);
    w.raw(",\"kind\":");
    w.quoted(Record::KIND);
    w.raw(",\"version\":");
    w.quoted(LATEST_VERSION);
    w.raw('}');
    return w.str();
  }();
  out.raw(tail);
}

void writeField(JsonWriter& out, const Field& f) {
  out.raw("{\"type\":");
  quoted(out, f.type);
  out.raw(",\"name\":");
  quoted(out, f.name);
  out.raw(",\"value\":");
  quoted(out, f.value);
  writeTail<Field>(out);
}

void writeFields(JsonWriter& out, const std::vector<Field>& fields) { writeList(out, fields, writeField); }

void writeHistoryEntry(JsonWriter& out, const ItemHistoryEntry& h) {
  out.raw("{\"created\":");
  writeTimestamp(out, h.created);
  out.raw(",\"updatedBy\":");
  quoted(out, h.updatedBy);
  out.raw(",\"updated\":");
  writeTimestamp(out, h.updated);
  out.raw(",\"name\":");
  quoted(out, h.name);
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
  quoted(out, item.id);
  out.raw(",\"name\":");
  quoted(out, item.name);
  if (item.icon) {
    out.raw(",\"icon\":");
    quoted(out, *item.icon);
  }
  out.raw(",\"fields\":");
  writeFields(out, item.fields);
  out.raw(",\"tags\":");
  writeStrings(out, item.tags);
  out.raw(",\"updated\":");
  writeTimestamp(out, item.updated);
  out.raw(",\"updatedBy\":");
  quoted(out, item.updatedBy);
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
  out.raw(",\"history\":");
  writeList(out, item.history, writeHistoryEntry);
  writeTail<VaultItem>(out);
}

}  // namespace

namespace {

using ItemIterator = OrderedMap<VaultItem>::const_iterator;

// The items from `begin` to `end`, each but the list's first one behind a comma.
void writeItems(JsonWriter& out, ItemIterator begin, ItemIterator end, bool first) {
  for (auto it = begin; it != end; ++it) {
    if (!first) out.raw(',');
    first = false;
    writeItem(out, it->value);
  }
}

void writeChanges(JsonWriter& out, const OrderedMap<Timestamp>& changes) {
  out.raw("],\"changes\":[");
  bool first = true;
  for (const auto& entry : changes) {
    if (!first) out.raw(',');
    first = false;
    out.raw('[');
    quoted(out, entry.key);
    out.raw(',');
    writeTimestamp(out, entry.value);
    out.raw(']');
  }
  out.raw(']');
  writeTail<VaultItemCollection>(out);
}

// The whole text of a collection with these change records, by one writer.
void writeWhole(JsonWriter& out, const OrderedMap<VaultItem>& items, const OrderedMap<Timestamp>& changes) {
  out.raw("{\"items\":[");
  writeItems(out, items.begin(), items.end(), true);
  writeChanges(out, changes);
}

// Collections of at least this many items are written by two threads.
constexpr std::size_t kParallelFrom = 2048;

}  // namespace

void VaultItemCollection::writeJSON(JsonWriter& out) const {
  writeWhole(out, items_, changes_);
}

void VaultItemCollection::writeJSONParts(JsonWriter& first, JsonWriter& second, bool withChanges) const {
  static const OrderedMap<Timestamp> none;
  const OrderedMap<Timestamp>& changes = withChanges ? changes_ : none;
  const std::size_t n = items_.size();
  if (n < kParallelFrom) {
    writeWhole(first, items_, changes);
    return;
  }
  auto middle = items_.begin();
  std::advance(middle, static_cast<std::ptrdiff_t>(n / 2));
  std::exception_ptr secondError;
  auto writeSecond = [&] {
    try {
      writeItems(second, middle, items_.end(), false);
      writeChanges(second, changes);
    } catch (...) {
      secondError = std::current_exception();
    }
  };
  {
    std::jthread worker;
    try {
      worker = std::jthread(writeSecond);
    } catch (const std::system_error&) {
      writeSecond();
    }
    first.raw("{\"items\":[");
    writeItems(first, items_.begin(), middle, true);
  }
  if (secondError) std::rethrow_exception(secondError);
}

std::size_t VaultItemCollection::partReserve() const noexcept {
  const std::size_t n = items_.size();
  return (n < kParallelFrom ? n : n / 2 + 1) * kBytesPerItem + 256;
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
