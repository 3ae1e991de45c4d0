#include "quorvane/app/storage.hpp"

#include <algorithm>
#include <regex>

#include "quorvane/encoding/encoding.hpp"
#include "quorvane/encoding/error.hpp"
#include "quorvane/encoding/json_writer.hpp"
#include "quorvane/encoding/text.hpp"
#include "quorvane/encoding/timestamp.hpp"

namespace qv {
namespace {

// How a value reads as text when matched against a pattern.
std::string patternSubject(const Json* value) {
  if (value == nullptr) return "undefined";
  if (value->isString()) return value->asString();
  if (value->isNull()) return "null";
  if (value->isBool()) return value->asBool() ? "true" : "false";
  if (value->isNumber()) {
    std::string out;
    appendNumber(out, value->asNumber());
    return out;
  }
  return marshal(*value);
}

bool matches(const Json* value, const Json& pattern) {
  if (!pattern.isString()) return false;
  try {
    const std::regex re(pattern.asString(), std::regex::ECMAScript);
    return std::regex_search(patternSubject(value), re);
  } catch (const std::regex_error&) {
    throw Failure("Invalid pattern in query: " + pattern.asString());
  }
}

// Whether a query operand counts as given: absent, empty text, zero and false do not.
bool operandGiven(const Json* operand) {
  if (operand == nullptr || operand->isNull()) return false;
  if (operand->isString()) return !operand->asString().empty();
  if (operand->isNumber()) return operand->asNumber() != 0;
  if (operand->isBool()) return operand->asBool();
  return true;
}

// Strict equality of plain values; lists and objects are never equal to a query operand.
bool strictlyEqual(const Json* a, const Json* b) {
  if (a == nullptr || b == nullptr) return a == b;
  if (a->type() != b->type()) return false;
  switch (a->type()) {
    case Json::Type::Null:
      return true;
    case Json::Type::Bool:
      return a->asBool() == b->asBool();
    case Json::Type::Number:
      return a->asNumber() == b->asNumber();
    case Json::Type::String:
      return a->asString() == b->asString();
    default:
      return false;
  }
}

// Ordering of two values: numbers by value, texts by code points, otherwise by type.
int compareValues(const Json* a, const Json* b) {
  const int ta = a ? static_cast<int>(a->type()) : -1;
  const int tb = b ? static_cast<int>(b->type()) : -1;
  if (ta != tb || a == nullptr) return ta < tb ? -1 : ta > tb ? 1 : 0;
  if (a->isNumber()) return a->asNumber() < b->asNumber() ? -1 : a->asNumber() > b->asNumber() ? 1 : 0;
  if (a->isString())
    return a->asString().compare(b->asString()) < 0 ? -1 : a->asString() == b->asString() ? 0 : 1;
  if (a->isBool()) return static_cast<int>(a->asBool()) - static_cast<int>(b->asBool());
  return 0;
}

const Json* member(const Json& query, std::string_view name) {
  return query.isObject() ? query.find(name) : nullptr;
}

std::string textMember(const Json& query, std::string_view name) {
  const Json* m = member(query, name);
  return m && m->isString() ? m->asString() : std::string();
}

}  // namespace

bool filterByQuery(const Json& raw, const Json& query) {
  const std::string op = textMember(query, "op");
  if (op == "and" || op == "or") {
    const Json* queries = member(query, "queries");
    if (queries == nullptr || !queries->isArray()) return op == "and";
    for (const Json& q : queries->asArray()) {
      const bool holds = filterByQuery(raw, q);
      if (op == "and" && !holds) return false;
      if (op == "or" && holds) return true;
    }
    return op == "and";
  }
  if (op == "not") {
    const Json* inner = member(query, "query");
    return !(inner != nullptr && filterByQuery(raw, *inner));
  }
  const Json* value = getPath(raw, textMember(query, "path"));
  const Json* operand = member(query, "value");
  if (op == "regex") return operand != nullptr && matches(value, *operand);
  if (op == "negex") return !(operand != nullptr && matches(value, *operand));
  if (op == "gt" || op == "gte" || op == "lt" || op == "lte") {
    if (!operandGiven(operand) || value == nullptr || value->type() != operand->type()) return false;
    const int c = compareValues(value, operand);
    if (op == "gt") return c > 0;
    if (op == "gte") return c >= 0;
    if (op == "lt") return c < 0;
    return c <= 0;
  }
  if (op == "ne") return !strictlyEqual(value, operand);
  return strictlyEqual(value, operand);
}

// Key-value stores.

// The least first room of a record's text; larger texts grow it (in place where the allocator can).
constexpr std::size_t kSaveReserve = std::size_t{1} << 16;

Task<void> KeyValueStorage::save(const Storable& record) {
  // A little more than the largest text of the kind so far, for a state that grew by an item or two.
  std::size_t& largest = largestText_.try_emplace(std::string(record.kind())).first->second;
  JsonWriter text(std::max(kSaveReserve, largest + largest / 32));
  record.writeJSON(text);
  largest = std::max(largest, text.view().size());
  writeTextView(record.storageKey(), text.view());
  co_return;
}

Task<void> KeyValueStorage::get(Storable& record, std::string id) {
  std::string key(record.kind());
  key.push_back('_');
  key += id;
  std::optional<std::string> text = readText(key);
  if (!text) fail(ErrorCode::NOT_FOUND);
  // Whatever goes wrong from here on is the text's fault: one code tells the caller so.
  try {
    record.fromJSON(*text);
  } catch (const Err& e) {
    if (e.is(ErrorCode::ENCODING_ERROR) || e.is(ErrorCode::UNSUPPORTED_VERSION)) throw;
    throw Err(ErrorCode::ENCODING_ERROR, "The stored " + key + " does not decode: " + e.message());
  } catch (const std::exception& e) {
    throw Err(ErrorCode::ENCODING_ERROR, "The stored " + key + " does not decode: " + e.what());
  }
  co_return;
}

Task<std::string> KeyValueStorage::setAside(const Storable& record, std::string id) {
  std::string key(record.kind());
  key.push_back('_');
  key += id;
  std::optional<std::string> text = readText(key);
  if (!text) fail(ErrorCode::NOT_FOUND);
  // Under a kind of its own, so that listings of the record's kind do not meet the unreadable text.
  const std::string aside = "unreadable_" + key + "-" + std::to_string(Timestamp::now().millis());
  // The copy is stored before the original goes: a failure in between leaves both.
  writeText(aside, *text);
  removeKey(key);
  co_return aside;
}

Task<void> KeyValueStorage::remove(const Storable& record) {
  removeKey(record.storageKey());
  co_return;
}

Task<void> KeyValueStorage::clear() {
  removeAll();
  co_return;
}

std::vector<Json> KeyValueStorage::filtered(const std::string& kind, const std::optional<Json>& query,
                                            std::optional<std::size_t> limit) {
  std::vector<Json> out;
  for (std::string& text : textsWithPrefix(kind + "_")) {
    if (limit && out.size() >= *limit) break;
    Json raw = unmarshal(text);
    // A key of another kind that merely shares the prefix ("a_b" vs kind "a" with id "b_...") is skipped.
    const Json* k = raw.find("kind");
    if (k == nullptr || !k->isString() || k->asString() != kind) continue;
    if (query && !filterByQuery(raw, *query)) continue;
    out.push_back(std::move(raw));
  }
  return out;
}

Task<std::vector<Json>> KeyValueStorage::listRaw(std::string kind, StorageListOptions options) {
  std::vector<Json> out = filtered(kind, options.query, options.limit);
  if (options.orderBy) {
    const bool ascending = options.orderByDirection == "asc";
    const std::string path = *options.orderBy;
    std::stable_sort(out.begin(), out.end(), [&](const Json& a, const Json& b) {
      const int c = compareValues(getPath(a, path), getPath(b, path));
      return ascending ? c < 0 : c > 0;
    });
  }
  if (options.offset >= out.size()) co_return std::vector<Json>{};
  out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(options.offset));
  co_return out;
}

Task<std::size_t> KeyValueStorage::countRaw(std::string kind, std::optional<Json> query) {
  co_return filtered(kind, query, std::nullopt).size();
}

std::optional<std::string> MemoryStorage::readText(const std::string& key) {
  auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  return it->second.second;
}

void MemoryStorage::writeText(const std::string& key, const std::string& text) {
  auto [it, inserted] = entries_.try_emplace(key, next_, text);
  if (inserted)
    ++next_;
  else
    it->second.second = text;
}

void MemoryStorage::removeKey(const std::string& key) {
  entries_.erase(key);
}

void MemoryStorage::removeAll() {
  entries_.clear();
}

std::vector<std::string> MemoryStorage::textsWithPrefix(const std::string& prefix) {
  std::vector<std::pair<std::uint64_t, const std::string*>> found;
  for (auto it = entries_.lower_bound(prefix); it != entries_.end() && it->first.starts_with(prefix); ++it)
    found.emplace_back(it->second.first, &it->second.second);
  std::sort(found.begin(), found.end());
  std::vector<std::string> out;
  out.reserve(found.size());
  for (const auto& [order, text] : found) out.push_back(*text);
  return out;
}

// A store that keeps nothing.

Task<void> VoidStorage::save(const Storable&) {
  co_return;
}
Task<void> VoidStorage::get(Storable&, std::string) {
  fail(ErrorCode::NOT_FOUND);
  co_return;
}
Task<std::string> VoidStorage::setAside(const Storable&, std::string) {
  fail(ErrorCode::NOT_FOUND);
  co_return std::string();
}
Task<void> VoidStorage::remove(const Storable&) {
  co_return;
}
Task<void> VoidStorage::clear() {
  co_return;
}
Task<std::vector<Json>> VoidStorage::listRaw(std::string, StorageListOptions) {
  co_return std::vector<Json>{};
}
Task<std::size_t> VoidStorage::countRaw(std::string, std::optional<Json>) {
  co_return 0;
}

}  // namespace qv
