// Direct reading of an item collection's text: items, fields and history entries are built straight
// from simdjson's parsed document, without the intermediate Json tree. Only the common form takes this
// path: records at the latest version whose members have the expected types. Every other record (an
// older version, a field without a type, a member of the wrong type, a repeated member...) is turned into
// a Json value and read by the generic record reader, so the result and any failure stay the same.

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <exception>
#include <stop_token>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "quorvane/encoding/encoding.hpp"
#include "quorvane/encoding/error.hpp"
#include "quorvane/encoding/json_simd.hpp"
#include "quorvane/encoding/migrations.hpp"
#include "quorvane/model/collection.hpp"

namespace qv {
namespace detail {
namespace {

using simdjson::dom::array;
using simdjson::dom::element;
using simdjson::dom::element_type;
using simdjson::dom::object;

// Documents above this size do not keep their parse buffers for the next read on the thread.
constexpr std::size_t kKeepBuffersLimit = std::size_t{32} << 20;

// The parser and the padded copy of the input that one thread reuses from read to read.
struct ParseBuffers {
  simdjson::dom::parser parser;
  PaddedText copy;
};

ParseBuffers& threadBuffers() {
  thread_local ParseBuffers buffers;
  return buffers;
}

// Drops the thread's parse buffers after a large document, so that they do not outlive the read.
struct ReleaseLargeBuffers {
  std::size_t size;
  ~ReleaseLargeBuffers() {
    if (size > kKeepBuffersLimit) {
      ParseBuffers& b = threadBuffers();
      b.copy.release();
      b.parser = simdjson::dom::parser();
    }
  }
};

// ---- members of the common form ----

bool latestVersion(element e) {
  std::string_view v;
  return !e.get_string().get(v) && v == LATEST_VERSION;
}

bool readString(element e, std::string& out) {
  std::string_view v;
  if (e.get_string().get(v)) return false;
  out.assign(v.data(), v.size());
  return true;
}

bool readOptionalString(element e, std::optional<std::string>& out) {
  if (e.is_null()) {
    out.reset();
    return true;
  }
  std::string_view v;
  if (e.get_string().get(v)) return false;
  out.emplace(v);
  return true;
}

bool readStrings(element e, std::vector<std::string>& out) {
  array list;
  if (e.get_array().get(list)) return false;
  out.clear();
  out.reserve(list.size());
  for (element child : list) {
    std::string_view v;
    if (child.get_string().get(v)) return false;
    out.emplace_back(v);
  }
  return true;
}

// A member read by its generic codec from the member's Json value (rare members, numbers as dates).
template <class T>
void readGeneric(element e, T& out) {
  Codec<T>::decode(jsonFromElement(e), out);
}

const Timestamp& readTimestamp(element e, Timestamp& out) {
  std::string_view v;
  if (!e.get_string().get(v)) out = Timestamp::parse(v);
  else if (e.is_null()) out = Timestamp();
  else readGeneric(e, out);
  return out;
}

// The members of a record, found in one pass; false when a member that matters appears twice (the
// generic reader then applies its rule for repeated keys).
template <std::size_t N>
struct Members {
  std::array<element, N> at{};
  std::array<bool, N> has{};

  template <class Classify>
  bool collect(object o, Classify classify) {
    for (auto [key, value] : o) {
      int i = classify(key);
      if (i < 0) continue;
      auto k = static_cast<std::size_t>(i);
      if (has[k]) return false;
      has[k] = true;
      at[k] = value;
    }
    return true;
  }
};

// ---- fields ----

enum FieldMember { kFieldType, kFieldName, kFieldValue, kFieldVersion, kFieldMembers };

int classifyField(std::string_view key) {
  if (key == "type") return kFieldType;
  if (key == "name") return kFieldName;
  if (key == "value") return kFieldValue;
  if (key == "version") return kFieldVersion;
  return -1;
}

bool readField(element e, Field& out) {
  object o;
  if (e.get_object().get(o)) return false;
  Members<kFieldMembers> m;
  if (!m.collect(o, classifyField)) return false;
  if (!m.has[kFieldVersion] || !latestVersion(m.at[kFieldVersion])) return false;
  // A missing or empty type is guessed by the generic reader.
  std::string_view type;
  if (!m.has[kFieldType] || m.at[kFieldType].get_string().get(type) || type.empty()) return false;
  out.type.assign(type.data(), type.size());
  if (m.has[kFieldName] && !readString(m.at[kFieldName], out.name)) return false;
  if (m.has[kFieldValue] && !readString(m.at[kFieldValue], out.value)) return false;
  return out.validate();
}

// A list of records: each element through the direct reader, or, when that declines, through the
// generic reader, so that unusual elements read exactly as the generic path reads them.
template <class T>
bool readRecords(element e, std::vector<T>& out, bool (*readOne)(element, T&)) {
  array list;
  if (e.get_array().get(list)) return false;
  out.clear();
  out.reserve(list.size());
  for (element child : list) {
    T& record = out.emplace_back();
    if (!readOne(child, record)) {
      record = T();
      Codec<T>::decode(jsonFromElement(child), record);
    }
  }
  return true;
}

bool readFields(element e, std::vector<Field>& out) { return readRecords(e, out, &readField); }

// ---- history entries ----

enum HistoryMember {
  kHistCreated,
  kHistUpdatedBy,
  kHistUpdated,
  kHistName,
  kHistFields,
  kHistTags,
  kHistVersion,
  kHistMembers
};

int classifyHistory(std::string_view key) {
  switch (key.size()) {
    case 4:
      if (key == "name") return kHistName;
      if (key == "tags") return kHistTags;
      break;
    case 6:
      if (key == "fields") return kHistFields;
      break;
    case 7:
      if (key == "created") return kHistCreated;
      if (key == "updated") return kHistUpdated;
      if (key == "version") return kHistVersion;
      break;
    case 9:
      if (key == "updatedBy") return kHistUpdatedBy;
      break;
    default:
      break;
  }
  return -1;
}

bool readHistoryEntry(element e, ItemHistoryEntry& out) {
  object o;
  if (e.get_object().get(o)) return false;
  Members<kHistMembers> m;
  if (!m.collect(o, classifyHistory)) return false;
  if (!m.has[kHistVersion] || !latestVersion(m.at[kHistVersion])) return false;
  if (m.has[kHistCreated]) readTimestamp(m.at[kHistCreated], out.created);
  if (m.has[kHistUpdatedBy] && !readString(m.at[kHistUpdatedBy], out.updatedBy)) return false;
  if (m.has[kHistUpdated]) readTimestamp(m.at[kHistUpdated], out.updated);
  if (m.has[kHistName] && !readString(m.at[kHistName], out.name)) return false;
  if (m.has[kHistFields] && !readFields(m.at[kHistFields], out.fields)) return false;
  if (m.has[kHistTags] && !readStrings(m.at[kHistTags], out.tags)) return false;
  return out.validate();
}

bool readHistory(element e, std::vector<ItemHistoryEntry>& out) {
  return readRecords(e, out, &readHistoryEntry);
}

// ---- items ----

enum ItemMember {
  kItemId,
  kItemName,
  kItemIcon,
  kItemFields,
  kItemTags,
  kItemUpdated,
  kItemUpdatedBy,
  kItemFavorited,
  kItemAttachments,
  kItemAuditResults,
  kItemLastAudited,
  kItemExpiresAfter,
  kItemHistory,
  kItemVersion,
  kItemMembers
};

int classifyItem(std::string_view key) {
  switch (key.size()) {
    case 2:
      if (key == "id") return kItemId;
      break;
    case 4:
      if (key == "name") return kItemName;
      if (key == "icon") return kItemIcon;
      if (key == "tags") return kItemTags;
      break;
    case 6:
      if (key == "fields") return kItemFields;
      break;
    case 7:
      if (key == "updated") return kItemUpdated;
      if (key == "history") return kItemHistory;
      if (key == "version") return kItemVersion;
      break;
    case 9:
      if (key == "updatedBy") return kItemUpdatedBy;
      if (key == "favorited") return kItemFavorited;
      break;
    case 11:
      if (key == "attachments") return kItemAttachments;
      if (key == "lastAudited") return kItemLastAudited;
      break;
    case 12:
      if (key == "auditResults") return kItemAuditResults;
      if (key == "expiresAfter") return kItemExpiresAfter;
      break;
    default:
      break;
  }
  return -1;
}

bool readItemDirect(object o, VaultItem& out) {
  Members<kItemMembers> m;
  if (!m.collect(o, classifyItem)) return false;
  if (!m.has[kItemVersion] || !latestVersion(m.at[kItemVersion])) return false;
  if (m.has[kItemId] && !readString(m.at[kItemId], out.id)) return false;
  if (m.has[kItemName] && !readString(m.at[kItemName], out.name)) return false;
  if (m.has[kItemIcon] && !readOptionalString(m.at[kItemIcon], out.icon)) return false;
  if (m.has[kItemFields] && !readFields(m.at[kItemFields], out.fields)) return false;
  if (m.has[kItemTags] && !readStrings(m.at[kItemTags], out.tags)) return false;
  if (m.has[kItemUpdated]) readTimestamp(m.at[kItemUpdated], out.updated);
  if (m.has[kItemUpdatedBy] && !readString(m.at[kItemUpdatedBy], out.updatedBy)) return false;
  if (m.has[kItemFavorited] && !readStrings(m.at[kItemFavorited], out.favorited)) return false;
  if (m.has[kItemAttachments]) {
    array list;
    if (m.at[kItemAttachments].get_array().get(list)) return false;
    if (list.size() == 0) out.attachments.clear();
    else readGeneric(m.at[kItemAttachments], out.attachments);
  }
  if (m.has[kItemAuditResults]) {
    array list;
    if (m.at[kItemAuditResults].get_array().get(list)) return false;
    if (list.size() == 0) out.auditResults.clear();
    else readGeneric(m.at[kItemAuditResults], out.auditResults);
  }
  if (m.has[kItemLastAudited]) {
    element e = m.at[kItemLastAudited];
    // As the optional codec reads it: null, or a date that does not read as one, is no date.
    if (e.is_null()) out.lastAudited.reset();
    else if (!readTimestamp(e, out.lastAudited.emplace()).valid()) out.lastAudited.reset();
  }
  if (m.has[kItemExpiresAfter]) readGeneric(m.at[kItemExpiresAfter], out.expiresAfter);
  if (m.has[kItemHistory] && !readHistory(m.at[kItemHistory], out.history)) return false;
  return out.validate();
}

// One item of the list: the common form directly, anything else through the generic reader.
VaultItem readItem(element child) {
  object itemObject;
  if (child.get_object().get(itemObject)) badRawValue("item object");
  VaultItem item;
  bool direct = false;
  try {
    direct = readItemDirect(itemObject, item);
  } catch (...) {
    direct = false;  // the generic reader below meets the same problem and reports it its own way
  }
  if (!direct) {
    item = VaultItem();
    item.fromRaw(jsonFromElement(child));
  }
  return item;
}

// Lists of at least this many items are read by two threads, each building one part in order (below
// it, starting a thread and allocating in a second arena cost about what the second core saves).
constexpr std::size_t kParallelFrom = 32768;
// The share of the items that the calling thread builds itself; it also stores all of them.
constexpr double kCallerShare = 0.42;

}  // namespace

// Reads a parsed collection into the record, in two steps: `check` looks at the top level only (false
// when the document is not in the common form there and the generic reader must read the whole text);
// `build` then reads everything from the parsed document, so the text itself is no longer needed.
struct CollectionReader {
  struct Top {
    element items;
    bool hasItems = false;
    element changes;
    bool hasChanges = false;
  };

  static bool check(element root, Top& top) {
    object o;
    if (root.get_object().get(o)) return false;
    enum { kItems, kChanges, kVersion, kCount };
    Members<kCount> m;
    auto classify = [](std::string_view key) -> int {
      if (key == "items") return kItems;
      if (key == "changes") return kChanges;
      if (key == "version") return kVersion;
      return -1;
    };
    if (!m.collect(o, classify)) return false;
    if (!m.has[kVersion] || !latestVersion(m.at[kVersion])) return false;
    top.hasItems = m.has[kItems];
    top.items = m.at[kItems];
    top.hasChanges = m.has[kChanges];
    top.changes = m.at[kChanges];
    return true;
  }

  static void store(VaultItemCollection& c, VaultItem&& item) {
    std::string id = item.id;
    c.items_.set(std::move(id), std::move(item));
  }

  static void build(VaultItemCollection& c, const Top& top) {
    c.renewUnjournaled();
    c.items_.clear();
    c.changes_.clear();
    if (top.hasItems && !top.items.is_null()) {
      array items;
      if (top.items.get_array().get(items)) badRawValue("list of items");
      std::vector<element> list;
      list.reserve(items.size());
      for (element child : items) list.push_back(child);
      c.items_.reserve(list.size());
      if (list.size() < kParallelFrom || !buildInParallel(c, list)) {
        for (element child : list) store(c, readItem(child));
      }
    }
    if (top.hasChanges) c.readChanges(jsonFromElement(top.changes));
  }

  // The later part of the list is built on a second thread while this one builds and stores the
  // earlier part; the first failure in list order is the one reported. False when no thread could be
  // started (nothing was read then).
  static bool buildInParallel(VaultItemCollection& c, const std::vector<element>& list) {
    const auto split = static_cast<std::size_t>(static_cast<double>(list.size()) * kCallerShare);
    std::vector<VaultItem> later;
    std::exception_ptr laterError;
    {
      std::jthread worker;
      try {
        worker = std::jthread([&](std::stop_token stop) {
          try {
            later.reserve(list.size() - split);
            for (std::size_t i = split; i < list.size() && !stop.stop_requested(); ++i)
              later.push_back(readItem(list[i]));
          } catch (...) {
            laterError = std::current_exception();
          }
        });
      } catch (const std::system_error&) {
        return false;
      }
      // A failure here stops the worker and waits for it (the jthread's destructor) before it leaves.
      for (std::size_t i = 0; i < split; ++i) store(c, readItem(list[i]));
      worker.join();
    }
    if (laterError) std::rethrow_exception(laterError);
    for (VaultItem& item : later) store(c, std::move(item));
    return true;
  }
};

}  // namespace detail

VaultItemCollection& VaultItemCollection::fromJSON(std::string_view text) {
  {
    detail::ReleaseLargeBuffers release{text.size()};
    detail::ParseBuffers& buffers = detail::threadBuffers();
    detail::WipedParse parse(buffers.parser, buffers.copy, text);
    detail::CollectionReader::Top top;
    if (parse.error() == simdjson::SUCCESS && detail::CollectionReader::check(parse.root(), top)) {
      detail::CollectionReader::build(*this, top);
      return *this;
    }
  }
  // Anything else (text that does not parse, numbers beyond 64 bits, an older collection) takes the
  // generic path, which gives the generic result or failure.
  Serializable::fromJSON(text);
  return *this;
}

namespace {

bool startsWithBom(BytesView bytes) {
  return bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF;
}

}  // namespace

VaultItemCollection& VaultItemCollection::fromBytes(BytesView bytes) {
  // The generic reader drops a byte-order mark and repairs invalid UTF-8; such text takes its path.
  if (!startsWithBom(bytes)) {
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    detail::ReleaseLargeBuffers release{text.size()};
    detail::ParseBuffers& buffers = detail::threadBuffers();
    detail::WipedParse parse(buffers.parser, buffers.copy, text);
    detail::CollectionReader::Top top;
    if (parse.error() == simdjson::SUCCESS && detail::CollectionReader::check(parse.root(), top)) {
      detail::CollectionReader::build(*this, top);
      return *this;
    }
  }
  Serializable::fromBytes(bytes);
  return *this;
}

static_assert(VaultItemCollection::kReadPadding == simdjson::SIMDJSON_PADDING);

VaultItemCollection& VaultItemCollection::fromPlaintext(SecretBytes plaintext) {
  const std::size_t size = plaintext.size();
  if (!startsWithBom(plaintext.view())) {
    // Room for the parser's padding behind the text: in place when the buffer has it spare (decryption
    // leaves it), else the buffer moves once (the old one is wiped).
    plaintext.resize(size + kReadPadding);
    detail::ReleaseLargeBuffers release{size};
    detail::ParseBuffers& buffers = detail::threadBuffers();
    detail::WipedParse parse(buffers.parser, reinterpret_cast<const char*>(plaintext.data()), size);
    detail::CollectionReader::Top top;
    if (parse.error() == simdjson::SUCCESS && detail::CollectionReader::check(parse.root(), top)) {
      // The parsed document holds everything from here on: the plaintext goes before the items grow.
      plaintext.wipe();
      detail::CollectionReader::build(*this, top);
      return *this;
    }
    plaintext.resize(size);
  }
  Serializable::fromBytes(plaintext.view());
  return *this;
}

}  // namespace qv
