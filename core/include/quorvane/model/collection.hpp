#pragma once
// The items of one vault, with the record of local changes that decides how copies from the server merge.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quorvane/encoding/bytes.hpp"
#include "quorvane/encoding/json_writer.hpp"
#include "quorvane/encoding/ordered_map.hpp"
#include "quorvane/encoding/serializable.hpp"
#include "quorvane/encoding/timestamp.hpp"
#include "quorvane/model/item.hpp"

namespace qv {

namespace detail {
struct CollectionReader;
}  // namespace detail

class VaultItemCollection;

/// The change records of a collection at one moment, each with a digest (SHA-256) of the text of the item
/// it names as it was then (none for a removed id): what tells, after an upload, which local changes it
/// carried. Far smaller than a copy of the changed items; it lives in memory only, for one upload.
class SentChanges {
 public:
  explicit SentChanges(const VaultItemCollection& items);

 private:
  friend class VaultItemCollection;
  struct Entry {
    Timestamp time;
    std::optional<Bytes> digest;
  };
  OrderedMap<Entry> entries_;
};

/// Items in the order their ids were first inserted, found by id in constant time, plus one change
/// time per id changed or removed locally and not yet synchronised. Its byte form is the plaintext of
/// a vault's container.
class VaultItemCollection : public Serializable {
  QV_RECORD("vaultitemcollection")
 public:
  /// Iterates over the items in order.
  class const_iterator {
   public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = VaultItem;
    using difference_type = std::ptrdiff_t;
    using pointer = const VaultItem*;
    using reference = const VaultItem&;

    const_iterator() = default;
    explicit const_iterator(OrderedMap<VaultItem>::const_iterator it) : it_(it) {}
    reference operator*() const { return it_->value; }
    pointer operator->() const { return &it_->value; }
    const_iterator& operator++() {
      ++it_;
      return *this;
    }
    const_iterator operator++(int) {
      auto copy = *this;
      ++it_;
      return copy;
    }
    const_iterator& operator--() {
      --it_;
      return *this;
    }
    const_iterator operator--(int) {
      auto copy = *this;
      --it_;
      return copy;
    }
    friend bool operator==(const const_iterator&, const const_iterator&) = default;

   private:
    OrderedMap<VaultItem>::const_iterator it_;
  };

  VaultItemCollection() = default;
  /// A collection of these items in order; no changes are recorded.
  explicit VaultItemCollection(std::vector<VaultItem> items);

  /// The item with that id, or null.
  [[nodiscard]] const VaultItem* get(std::string_view id) const { return items_.find(id); }
  /// Stamps each item's `updated` with `now`, stores it under its id (replacing in place or appending)
  /// and records the change at that time.
  void update(std::span<const VaultItem> items, Timestamp now = Timestamp::now());
  /// `update` with one item, taken over without a copy.
  void update(VaultItem item, Timestamp now = Timestamp::now());
  /// Stores the item as it is (its `updated` kept) under its id and records the change at `now`: for
  /// data that the client derives from an item (audit findings), which must travel with the item but
  /// is no change of its content.
  void store(VaultItem item, Timestamp now = Timestamp::now());
  /// Deletes each item's id from the items (if there) and records the change at `now`.
  void remove(std::span<const VaultItem> items, Timestamp now = Timestamp::now());
  /// `remove` with one item.
  void remove(const VaultItem& item, Timestamp now = Timestamp::now());
  /// `remove` by id.
  void removeId(std::string_view id, Timestamp now = Timestamp::now());
  /// Merges a copy (normally the server's): an id without a local change record takes the state of
  /// `other` (its version, or removal). An id with one that `other` also has is merged member by member
  /// against the version both started from (see `detail::mergeItem`: a member changed on one side takes
  /// that side's value, one changed on both the later edit, and the replaced version goes into the item's
  /// history); one deleted here stays deleted unless `other`'s version was edited after the deletion; one
  /// `other` lacks keeps its local version. Change records are not touched. Returns the number of
  /// members that both sides changed differently.
  std::size_t merge(const VaultItemCollection& other);
  /// `merge` that takes the other's items over without copying them.
  std::size_t merge(VaultItemCollection&& other);
  /// Overwrites the texts of every item (names, fields, tags, their history) with zeros, then empties
  /// the collection, its change records included: what a lock leaves behind of decrypted items.
  void wipe() noexcept;
  /// Deletes the change records made at or before `before`; all of them when no time is given.
  void clearChanges(std::optional<Timestamp> before = std::nullopt);
  /// Deletes the change records that `sent` (taken from this collection earlier, before its items were
  /// uploaded) also has, made at the same time and leaving the item as it was then. A change made after
  /// that stays recorded, even within the same millisecond, so it is uploaded next time.
  void clearChangesSentIn(const SentChanges& sent);

  /// The number of items.
  [[nodiscard]] std::size_t size() const noexcept { return items_.size(); }
  /// True while there are change records.
  [[nodiscard]] bool hasChanges() const noexcept { return !changes_.empty(); }
  /// The time of the last local change of an id, or nothing.
  [[nodiscard]] std::optional<Timestamp> changeTime(std::string_view id) const;
  /// The change records (id, time) in the order their ids were first changed.
  [[nodiscard]] const OrderedMap<Timestamp>& changes() const noexcept { return changes_; }
  /// Identifies the items' content: a copy keeps it, every change (and a move away) gives a new one, so
  /// that what is derived from the items can be kept while the stamp stays the same.
  [[nodiscard]] std::uint64_t contentStamp() const noexcept { return stamp_.value; }
  /// The ids that `update` and `store` stored in this collection since its content had the stamp
  /// `stamp`, in order (an id may repeat), when those calls alone took it from there to its content now;
  /// nothing when that is not known: another kind of change came between, the collection was copied or
  /// moved since, or the changes were too many to keep. What is derived per item can then be brought up
  /// to date from these items alone: each of them is either where it was or appended at the end.
  [[nodiscard]] std::optional<std::vector<std::string_view>> storedSince(std::uint64_t stamp) const;
  /// Identifies this object's own history: a copy or a move (on both sides) gives a new one. While it
  /// stays the same and `storedSince` knows the changes, no item has left its place in memory.
  [[nodiscard]] std::uint64_t historyId() const noexcept { return journal_.history; }
  /// Every tag of every item once, in order of first occurrence.
  [[nodiscard]] std::vector<std::string> tags() const;

  const_iterator begin() const noexcept { return const_iterator(items_.begin()); }
  const_iterator end() const noexcept { return const_iterator(items_.end()); }

  /// Reads the byte form (UTF-8 JSON text of the raw form) straight from the parsed text, without an
  /// intermediate Json value; the result, or the failure, is the same as the generic reader's.
  VaultItemCollection& fromBytes(BytesView bytes);
  /// `fromBytes` for a plaintext the collection takes over: it is parsed in place (when it has
  /// `kReadPadding` bytes of spare capacity, as decrypted data do) and wiped as soon as it is parsed, so
  /// that it is not held while the items are built.
  VaultItemCollection& fromPlaintext(SecretBytes plaintext);
  /// Spare bytes the parser reads behind a text.
  static constexpr std::size_t kReadPadding = 64;
  /// Reads JSON text of the raw form likewise.
  VaultItemCollection& fromJSON(std::string_view text);
  /// Writes the canonical JSON text of the raw form, byte for byte what `toJSON` of the raw form gives.
  void writeJSON(JsonWriter& out) const override;
  /// `writeJSON` split over two writers, filled at the same time by two threads: the text is `first`
  /// followed by `second` (which stays empty for small collections).
  /// Without `withChanges` the change records are written as none.
  void writeJSONParts(JsonWriter& first, JsonWriter& second, bool withChanges = true) const;
  /// Room to reserve in each writer given to `writeJSONParts`, so that neither has to grow for items of
  /// the usual size (room that is never written costs no memory).
  [[nodiscard]] std::size_t partReserve() const noexcept;
  /// Canonical JSON text of the raw form, written directly.
  [[nodiscard]] std::string toJSON() const;
  /// UTF-8 bytes of `toJSON`.
  [[nodiscard]] Bytes toBytes() const;
  /// The byte form in a buffer that wipes itself (a vault's plaintext holds passwords).
  [[nodiscard]] SecretBytes toSecretBytes() const;

  /// {items: [raw items], changes: [[id, time], ...]}.
  [[nodiscard]] Json _toRaw(std::string_view version) const override;
  /// Rebuilds items (keyed by each item's own id) and changes; a missing `changes` gives none.
  void _fromRaw(Json&& raw) override;

  static FieldTable makeFields();

 private:
  template <class Other>
  std::size_t mergeImpl(Other&& other);
  // Reads the `changes` member (a list of [id, time] pairs; null gives none).
  void readChanges(Json&& changes);
  // The direct reader of parsed text (it lives beside the parser, out of the public headers).
  friend struct detail::CollectionReader;

  // A process-wide number: equal stamps mean equal items.
  struct Stamp {
    static std::uint64_t next() noexcept;
    std::uint64_t value = next();
    Stamp() = default;
    Stamp(const Stamp&) = default;
    Stamp& operator=(const Stamp&) = default;
    Stamp(Stamp&& other) noexcept : value(other.value) { other.value = next(); }
    Stamp& operator=(Stamp&& other) noexcept {
      value = other.value;
      other.value = next();
      return *this;
    }
    void renew() noexcept { value = next(); }
  };

  // The ids stored by `update` and `store`, each with the stamp the content had just before. It belongs
  // to this object's own history: a copy or a move starts (and leaves) it empty, and any other change
  // empties it.
  struct Journal {
    struct Entry {
      std::uint64_t before;
      std::string id;
    };
    static constexpr std::size_t kKept = 64;
    std::vector<Entry> entries;
    std::uint64_t history = Stamp::next();
    Journal() = default;
    Journal(const Journal&) noexcept {}
    Journal& operator=(const Journal&) noexcept {
      restart();
      return *this;
    }
    Journal(Journal&& other) noexcept { other.restart(); }
    Journal& operator=(Journal&& other) noexcept {
      restart();
      other.restart();
      return *this;
    }
    void restart() noexcept {
      entries.clear();
      history = Stamp::next();
    }
    void record(std::uint64_t before, std::string id);
  };
  // Takes a new stamp for a change the journal does not describe.
  void renewUnjournaled() noexcept {
    stamp_.renew();
    journal_.entries.clear();
  }

  OrderedMap<VaultItem> items_;
  OrderedMap<Timestamp> changes_;
  Stamp stamp_;
  Journal journal_;
};

}  // namespace qv
