/*
 * Turns the app's state into raw JSON and back, and keeps an index of salted hashes of the hosts
 * found in vault items. The index is patched in place when only the hosts of already listed items
 * changed, and built whole otherwise; both ways share a memory of hashed URLs, so a known URL is
 * not derived again while the salt stays. Loading an index drops the record of the last build,
 * since that record describes the replaced entries. State is written as a Json tree or straight to
 * a writer; both paths seal the session key when a protector is set, and loading opens it after
 * the members are decoded.
 */
#include "quorvane/app/app_state.hpp"

#include <algorithm>

#include "quorvane/crypto/crypto.hpp"
#include "quorvane/encoding/encoding.hpp"
#include "quorvane/encoding/json_writer.hpp"
#include "quorvane/model/plain_record.hpp"
#include "quorvane/tools/url.hpp"

namespace qv {

FieldTable Settings::makeFields() {
  return Fields<Settings>()
      .add("autoLock", &Settings::autoLock)
      .add("autoLockDelay", &Settings::autoLockDelay)
      .add("syncInterval", &Settings::syncInterval)
      .add("recentLimit", &Settings::recentLimit)
      .add("theme", &Settings::theme)
      .add("favicons", &Settings::favicons)
      .add("extensionBadge", &Settings::extensionBadge)
      .add("unmaskFieldsOnHover", &Settings::unmaskFieldsOnHover)
      .build();
}

FieldTable Stats::makeFields() { return Fields<Stats>().add("lastSync", &Stats::lastSync).build(); }

std::optional<Json> Codec<IndexEntry>::encode(const IndexEntry& v, std::string_view) {
  JsonObject out;
  detail::writeMember(out, "hosts", v.hosts);
  return Json(std::move(out));
}

// The entry is reset first, so a reused one keeps no hosts from before.
void Codec<IndexEntry>::decode(Json&& raw, IndexEntry& out) {
  JsonObject& object = detail::plainObject(raw);
  out = IndexEntry{};
  detail::readMember(object, "hosts", out.hosts);
}

Index::Index() : hashParams(1) {}

// writeJSON matches "items" by this name; a rename has to be made in both places.
FieldTable Index::makeFields() {
  return Fields<Index>().add("hashParams", &Index::hashParams).add("items", &Index::items).build();
}

// The result depends on hashParams, so hashes compare only when made with the same salt.
std::string Index::hashHost(std::string_view host) const {
  return bytesToBase64(getCryptoProvider().deriveKey(asBytes(host), hashParams).view());
}

// A value that does not parse as a URL stands for its own host, whole.
std::string storedHostOf(std::string_view value) {
  if (auto url = parseUrl(value)) return url->host();
  return std::string(value);
}

// Writes the item's host hashes over the front of `hosts` and returns how many there are. The
// vector never shrinks here: with three old hashes and two new ones it returns 2 and the third
// slot is stale, so the caller must resize. Two URLs of one host give the same hash twice.
std::size_t Index::hostsOf(const VaultItem& item, std::vector<std::string>& hosts, std::uint64_t build,
                           std::size_t* used) {
  // Assigning a hash to a string of the same length allocates nothing: after an edit nearly all
  // entries come out the same.
  std::size_t count = 0;
  for (const Field& field : item.fields) {
    if (field.type != "url") continue;
    auto known = hashedUrls_.find(std::string_view(field.value));
    if (known == hashedUrls_.end()) {
      const std::string host = storedHostOf(field.value);
      // An empty hash records that the URL has no host, so it is not parsed again either.
      HashedUrl hashed{host.empty() ? std::string() : hashHost(host), 0};
      known = hashedUrls_.emplace(field.value, std::move(hashed)).first;
    }
    // The build number counts each URL once per build in `used`, however many items share it.
    if (known->second.build != build) {
      known->second.build = build;
      if (used != nullptr) ++*used;
    }
    if (known->second.hash.empty()) continue;
    if (count < hosts.size()) hosts[count] = known->second.hash;
    else hosts.push_back(known->second.hash);
    ++count;
  }
  return count;
}

void Index::fromItems(const std::vector<const VaultItemCollection*>& collections) {
  // A salt is drawn only when there is none: a new one would make the stored hashes unmatchable.
  if (hashParams.salt.empty()) hashParams.salt = getCryptoProvider().randomBytes(16);
  // Remembered hashes were derived with the old salt and are worthless under another.
  if (hashedSalt_ != hashParams.salt) {
    forgetUrls();
    hashedSalt_ = hashParams.salt;
  }
  if (!updateInPlace(collections)) rebuild(collections);
  // Recorded by position: the same collections in another order fail the history check and cause a
  // whole build.
  seen_.clear();
  for (const VaultItemCollection* collection : collections)
    seen_.push_back(Seen{collection->historyId(), collection->contentStamp()});
  builtData_ = items.data();
  builtSize_ = items.size();
}

// Returns false, with the entries untouched, whenever a whole build is needed.
bool Index::updateInPlace(const std::vector<const VaultItemCollection*>& collections) {
  // The address and size of the list reveal that `items` was replaced or resized since the last
  // build, in which case the remembered positions no longer hold.
  if (seen_.size() != collections.size() || builtData_ != items.data() || builtSize_ != items.size()) return false;
  // Every change is looked at before any is made: one that moves entries means a whole build.
  std::vector<std::pair<std::size_t, const VaultItem*>> changed;  // entry (or npos), item
  for (std::size_t i = 0; i < collections.size(); ++i) {
    const VaultItemCollection& collection = *collections[i];
    if (collection.historyId() != seen_[i].history) return false;
    const auto ids = collection.storedSince(seen_[i].stamp);
    if (!ids) return false;
    for (std::string_view id : *ids) {
      const VaultItem* item = collection.get(id);
      // A stored item that is gone again may have left an entry to remove, which would shift the
      // later ones.
      if (item == nullptr) return false;
      // A build only appends pairs; they are sorted at the first lookup, so builds without a later
      // edit skip the cost.
      if (!entryOfSorted_) {
        std::sort(entryOf_.begin(), entryOf_.end());
        entryOfSorted_ = true;
      }
      // Index 0 is the lowest possible, so the search for (item, 0) lands on (item, 4) if that is
      // the item's pair.
      auto at = std::lower_bound(entryOf_.begin(), entryOf_.end(), std::make_pair(item, std::size_t{0}));
      const bool hasEntry = at != entryOf_.end() && at->first == item;
      changed.emplace_back(hasEntry ? at->second : std::string::npos, item);
    }
  }
  std::vector<std::string> hosts;
  std::vector<std::pair<std::size_t, std::vector<std::string>>> updates;
  for (const auto& [entry, item] : changed) {
    hosts.resize(hostsOf(*item, hosts, build_, nullptr));
    // An item that gains its first host or loses its last one moves the entries after it.
    if ((entry == std::string::npos) != hosts.empty()) return false;
    // An item without entry and without hosts needs nothing.
    if (entry != std::string::npos) updates.emplace_back(entry, hosts);
  }
  for (auto& [entry, entryHosts] : updates) items[entry].hosts = std::move(entryHosts);
  return true;
}

// `count` is the next entry to fill and moves on only for items with hosts. If five entries
// existed and three items have hosts now, entries 0 to 2 are overwritten and the last two cut off.
void Index::rebuild(const std::vector<const VaultItemCollection*>& collections) {
  const std::uint64_t build = ++build_;
  entryOf_.clear();
  entryOfSorted_ = false;
  std::size_t count = 0;
  std::size_t used = 0;  // remembered URLs met in this build
  std::vector<std::string> spare;
  for (const VaultItemCollection* collection : collections) {
    // The addresses of these items become lookup keys for later updates in place.
    for (const VaultItem& item : *collection) {
      // The entry is overwritten in place (see hostsOf).
      std::vector<std::string>& hosts = count < items.size() ? items[count].hosts : spare;
      const std::size_t found = hostsOf(item, hosts, build, &used);
      // What the slot holds is left for the next item to overwrite, or is cut off by the final
      // resize.
      if (found == 0) continue;
      hosts.resize(found);
      if (count == items.size()) items.push_back(IndexEntry{std::move(spare)});
      entryOf_.emplace_back(&item, count);
      ++count;
    }
  }
  items.resize(count);
  // URLs no item has any more are forgotten.
  if (used == hashedUrls_.size()) return;
  for (auto it = hashedUrls_.begin(); it != hashedUrls_.end();) {
    if (it->second.build == build) {
      ++it;
      continue;
    }
    // The iterator moves on before its node is taken out. Extraction gives write access to the
    // key, so the plain URL can be wiped before its memory is released.
    auto node = hashedUrls_.extract(it++);
    secureWipe(node.key().data(), node.key().size());
  }
}

// Clearing the address as well as `seen_` matters when no collections are passed: the counts would
// then agree at zero, and leftover entries would survive. Remembered URLs stay, as they depend on
// the salt alone.
void Index::forgetBuild() noexcept {
  seen_.clear();
  entryOf_.clear();
  entryOfSorted_ = false;
  builtData_ = nullptr;
  builtSize_ = 0;
}

void Index::forgetUrls() noexcept {
  forgetBuild();
  while (!hashedUrls_.empty()) {
    auto node = hashedUrls_.extract(hashedUrls_.begin());
    secureWipe(node.key().data(), node.key().size());
  }
}

void Index::_fromRaw(Json&& raw) {
  forgetBuild();
  Serializable::_fromRaw(std::move(raw));
}

// Writes the entries without building a Json tree. The text must keep the shape Codec<IndexEntry>
// reads, such as [{"hosts":["a","b"]},{"hosts":["c"]}].
void Index::writeJSON(JsonWriter& out) const {
  writeMembers(out, [this](std::string_view name, JsonWriter& w, bool& first) {
    if (name != "items") return false;
    beginMember(w, name, first);
    w.raw('[');
    for (std::size_t i = 0; i < items.size(); ++i) {
      w.raw(i > 0 ? ",{\"hosts\":[" : "{\"hosts\":[");
      const std::vector<std::string>& hosts = items[i].hosts;
      for (std::size_t j = 0; j < hosts.size(); ++j) {
        if (j > 0) w.raw(',');
        w.quoted(hosts[j]);
      }
      w.raw("]}");
    }
    w.raw(']');
    return true;
  });
}

// Counts entries, not hashes, so an item listing the host twice counts once. The host must be in
// the form storedHostOf yields. Without a salt nothing has been hashed, and the answer is 0.
std::size_t Index::matchHost(std::string_view host) const {
  if (hashParams.salt.empty()) return 0;
  const std::string hash = hashHost(host);
  return static_cast<std::size_t>(std::count_if(items.begin(), items.end(), [&](const IndexEntry& entry) {
    return std::find(entry.hosts.begin(), entry.hosts.end(), hash) != entry.hosts.end();
  }));
}

// Having no account counts as locked.
bool AppState::locked() const { return !account || account->locked(); }

namespace {

// Written as a list of [id, time] pairs in the map's order. A time that encodes to nothing still
// fills its place, since decoding insists on two elements.
std::optional<Json> encodeLastUsed(const OrderedMap<Timestamp>& map) {
  Json::Array pairs;
  pairs.reserve(map.size());
  for (const auto& entry : map) {
    auto time = Codec<Timestamp>::encode(entry.value, {});
    pairs.push_back(Json(Json::Array{Json(entry.key), time ? std::move(*time) : Json()}));
  }
  return Json(std::move(pairs));
}

void decodeLastUsed(Json&& raw, OrderedMap<Timestamp>& out) {
  out.clear();
  if (!raw.isArray()) badRawValue("list");
  for (Json& pair : raw.asArray()) {
    if (!pair.isArray() || pair.asArray().size() != 2 || !pair.asArray()[0].isString()) badRawValue("[id, time] pair");
    Timestamp time;
    Codec<Timestamp>::decode(std::move(pair.asArray()[1]), time);
    out.set(pair.asArray()[0].asString(), time);
  }
}

}  // namespace

// Replaces the plain "key" with "protectedKey", which holds the protector's name and the sealed
// bytes. Without a protector or a key the raw session stays as it is.
void AppState::sealSessionKey(Json& sessionRaw) const {
  if (!keyProtector || !session || !session->key || !sessionRaw.isObject()) return;
  sessionRaw.asObject().erase("key");
  JsonObject sealed;
  sealed.append("protector", Json(keyProtector->name()));
  sealed.append("data", Json(bytesToBase64(keyProtector->seal(*session->key))));
  sessionRaw.asObject().set("protectedKey", Json(std::move(sealed)));
}

Json AppState::_toRaw(std::string_view version) const {
  Json raw = Serializable::_toRaw(version);
  if (Json* sessionRaw = raw.find("session")) sealSessionKey(*sessionRaw);
  return raw;
}

void AppState::writeJSON(JsonWriter& out) const {
  writeMembers(out, [this](std::string_view name, JsonWriter& w, bool& first) {
    if (name == "session") {
      // Returning true without writing leaves the member out altogether.
      if (!session) return true;
      // The session goes through a tree, unlike vaults and index, because its key must be swapped
      // before any text is written.
      Json raw = session->toRaw();
      sealSessionKey(raw);
      beginMember(w, name, first);
      w.value(raw);
      return true;
    }
    if (name == "vaults") {
      beginMember(w, name, first);
      w.raw('[');
      for (std::size_t i = 0; i < vaults.size(); ++i) {
        if (i > 0) w.raw(',');
        vaults[i].writeJSON(w);
      }
      w.raw(']');
      return true;
    }
    if (name == "index") {
      beginMember(w, name, first);
      index.writeJSON(w);
      return true;
    }
    return false;
  });
}

// keyProtector must be set beforehand: a sealed session is dropped when it is missing, has another
// name or cannot open the data. The rest of the state still loads.
void AppState::_fromRaw(Json&& raw) {
  std::optional<Json> sealed;
  if (Json* sessionRaw = raw.find("session"); sessionRaw != nullptr && sessionRaw->isObject()) {
    if (Json* member = sessionRaw->find("protectedKey")) {
      // Taken out before the members are decoded, as the key can only be put back once `session`
      // exists.
      sealed = std::move(*member);
      sessionRaw->asObject().erase("protectedKey");
    }
  }
  Serializable::_fromRaw(std::move(raw));
  if (!sealed || !session) return;
  const Json* name = sealed->find("protector");
  const Json* data = sealed->find("data");
  try {
    if (!keyProtector || name == nullptr || !name->isString() || name->asString() != keyProtector->name() ||
        data == nullptr || !data->isString())
      fail(ErrorCode::DECRYPTION_FAILED);
    session->key = keyProtector->open(base64ToBytes(data->asString()));
  } catch (const Err&) {
    session.reset();
  }
}

// The protector is not among the fields, so a clone made from raw data would lack it. The cast is
// unchecked: `clone` must be an AppState.
void AppState::copyTransientTo(Serializable& clone) const {
  static_cast<AppState&>(clone).keyProtector = keyProtector;
}

// The names "session", "vaults" and "index" are also compared as text in the reading and writing
// methods above, and must change together with them.
FieldTable AppState::makeFields() {
  return Fields<AppState>()
      .add("id", &AppState::id)
      .add("settings", &AppState::settings)
      .add("stats", &AppState::stats)
      .add("device", &AppState::device)
      .add("session", &AppState::session)
      .add("account", &AppState::account)
      .add("authInfo", &AppState::authInfo)
      .add("orgs", &AppState::orgs)
      .add("vaults", &AppState::vaults)
      .add("syncing", &AppState::syncing)
      .add("offline", &AppState::offline)
      .add("rememberedMasterKey", &AppState::rememberedMasterKey)
      .add("context", &AppState::context)
      .add("index", &AppState::index)
      .custom("lastUsed", &AppState::lastUsed, encodeLastUsed, decodeLastUsed)
      .build();
}

}  // namespace qv
