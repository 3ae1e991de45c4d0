#pragma once
// Vault items: their fields, audit findings, history of earlier versions, and item creation.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorvane/encoding/enum_codec.hpp"
#include "quorvane/encoding/serializable.hpp"
#include "quorvane/encoding/timestamp.hpp"
#include "quorvane/model/attachment_info.hpp"
#include "quorvane/model/field.hpp"

namespace qv {

/// How many earlier versions an item keeps.
inline constexpr std::size_t ITEM_HISTORY_ENTRIES_LIMIT = 10;

/// Kinds of findings of the security audit.
enum class AuditType { WeakPassword, ReusedPassword, CompromisedPassword, ExpiredItem };

template <>
struct EnumWire<AuditType> {
  static constexpr std::array<std::pair<AuditType, std::string_view>, 4> table = {{
      {AuditType::WeakPassword, "weak_password"},
      {AuditType::ReusedPassword, "reused_password"},
      {AuditType::CompromisedPassword, "compromised_password"},
      {AuditType::ExpiredItem, "expired_item"},
  }};
};

/// One finding of the security audit: a plain two-member object in the raw form.
struct AuditResult {
  /// What was found.
  AuditType type = AuditType::WeakPassword;
  /// Index into the item's fields of the password concerned, or -1 for the whole item.
  std::int64_t fieldIndex = -1;

  friend bool operator==(const AuditResult&, const AuditResult&) = default;
};

/// A list of audit findings: plain objects {type, fieldIndex}. Findings of a type this version does not
/// know are dropped on reading (the next audit writes the list afresh) rather than failing the vault.
template <>
struct Codec<std::vector<AuditResult>> {
  static std::optional<Json> encode(const std::vector<AuditResult>& v, std::string_view);
  static void decode(Json&& raw, std::vector<AuditResult>& out);
};

class VaultItem;

/// An earlier version of an item.
class ItemHistoryEntry : public Serializable {
  QV_RECORD("itemhistoryentry")
 public:
  /// When the entry was made (when the change it records happened).
  Timestamp created = Timestamp::now();
  /// Who made the version this entry preserves.
  std::string updatedBy;
  /// That version's `updated`.
  Timestamp updated;
  /// That version's name.
  std::string name;
  /// That version's fields.
  std::vector<Field> fields;
  /// That version's tags.
  std::vector<std::string> tags;

  ItemHistoryEntry() = default;
  /// An entry preserving the item's name, tags, fields, updated and updatedBy, made now.
  explicit ItemHistoryEntry(const VaultItem& item, Timestamp created = Timestamp::now());

  static FieldTable makeFields();
};

/// One stored entry of a vault.
class VaultItem : public Serializable {
  QV_RECORD("vaultitem")
 public:
  /// Unique identifier (a random UUID).
  std::string id;
  /// Item name.
  std::string name;
  /// Icon chosen from a template; absent lets the display derive one from the fields.
  std::optional<std::string> icon;
  /// The fields in display order.
  std::vector<Field> fields;
  /// Free-text tag names.
  std::vector<std::string> tags;
  /// Time of the last local change (stamped by the item collection).
  Timestamp updated = Timestamp::now();
  /// Id of the account that made the last change.
  std::string updatedBy;
  /// Legacy list of account ids that chose the item as a favourite.
  std::vector<std::string> favorited;
  /// Files attached to the item, with their keys.
  std::vector<AttachmentInfo> attachments;
  /// Findings of the last security audit.
  std::vector<AuditResult> auditResults;
  /// When the audit last ran over this item.
  std::optional<Timestamp> lastAudited;
  /// The item counts as expired this many days after `updated`.
  std::optional<std::int64_t> expiresAfter;
  /// Earlier versions, most recent first, at most ITEM_HISTORY_ENTRIES_LIMIT.
  std::vector<ItemHistoryEntry> history;

  /// `updated` plus `expiresAfter` calendar days in local time (time of day kept); nothing when
  /// `expiresAfter` is absent or zero, or the result lies outside the representable range.
  [[nodiscard]] std::optional<Timestamp> expiresAt() const;

  static FieldTable makeFields();
};

/// True when a change from `before` to `after` is one that history records: the name, the tags or
/// the fields (compared in order, each by type, name and value) differ.
[[nodiscard]] bool changesHistory(const VaultItem& before, const VaultItem& after);

/// Applies the history rule to `updated`, the new version of `current`: when the change is one that
/// history records, its history becomes an entry made from `current` followed by `current`'s history,
/// cut to ITEM_HISTORY_ENTRIES_LIMIT entries; otherwise it keeps `current`'s history.
void recordHistory(const VaultItem& current, VaultItem& updated, Timestamp now = Timestamp::now());

/// A new item with a fresh random id; the name defaults to "Unnamed" when none is given (an empty
/// name stays empty). The caller sets `updatedBy` and stores it through the collection.
[[nodiscard]] VaultItem createVaultItem(std::optional<std::string> name = std::nullopt,
                                        std::vector<Field> fields = {}, std::vector<std::string> tags = {},
                                        std::optional<std::string> icon = std::nullopt);

/// A field of a template: English source text of its name, and its type.
struct FieldStub {
  /// English source text of the field name.
  std::string_view name;
  /// The field's type.
  FieldType type;
};

/// A starting point offered when an item is created.
struct ItemTemplate {
  /// English source text of the label.
  std::string_view label;
  /// Icon name, given to items made from the template.
  std::string_view icon;
  /// The fields, with empty values.
  std::span<const FieldStub> stubs;
  /// True when the creating view asks for a file first.
  bool attachment = false;

  /// The label in the current language.
  [[nodiscard]] std::string name() const;
  /// Empty fields with names in the current language.
  [[nodiscard]] std::vector<Field> fields() const;
};

/// The item templates in display order; the first is the default selection.
[[nodiscard]] const std::array<ItemTemplate, 10>& ITEM_TEMPLATES();

}  // namespace qv
