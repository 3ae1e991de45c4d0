#pragma once
// Typed fields of vault items: the field types, their definitions (display, masking, patterns) and the
// guessing of a type from a field's name and value.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "quorvane/encoding/enum_codec.hpp"
#include "quorvane/encoding/serializable.hpp"
#include "quorvane/encoding/timestamp.hpp"

namespace qv {

/// The known field types; a field stores the type's wire text and may hold a text that is none of these.
enum class FieldType { Username, Password, Url, Email, Date, Month, Credit, Phone, Pin, Totp, Note, Text };

template <>
struct EnumWire<FieldType> {
  static constexpr std::array<std::pair<FieldType, std::string_view>, 12> table = {{
      {FieldType::Username, "username"},
      {FieldType::Password, "password"},
      {FieldType::Url, "url"},
      {FieldType::Email, "email"},
      {FieldType::Date, "date"},
      {FieldType::Month, "month"},
      {FieldType::Credit, "credit"},
      {FieldType::Phone, "phone"},
      {FieldType::Pin, "pin"},
      {FieldType::Totp, "totp"},
      {FieldType::Note, "note"},
      {FieldType::Text, "text"},
  }};
};

/// A regular expression as the field editor receives it (JavaScript source and flag), with a matcher
/// that gives the same answer as the expression's `test` on a value.
struct FieldPattern {
  /// The expression's source text.
  std::string_view source;
  /// True when the expression ignores case.
  bool ignoreCase = false;
  /// True when the expression matches somewhere in the value (or the whole value where it is anchored).
  bool (*test)(std::string_view value) = nullptr;
};

/// An extra action the view offers on a field.
struct FieldAction {
  /// English source text of the action's label.
  std::string_view label;
  /// Icon name.
  std::string_view icon;
};

/// How fields of one type are shown, checked and recognised.
struct FieldDef {
  /// The type this definition belongs to.
  FieldType type;
  /// Input validation pattern for the field editor.
  FieldPattern pattern;
  /// Pattern that recognises a value of this type (`guessFieldType`).
  FieldPattern matchPattern;
  /// True when the value is hidden by default.
  bool mask = false;
  /// True when the editor allows several lines.
  bool multiline = false;
  /// Icon name.
  std::string_view icon;
  /// English source text of the display label.
  std::string_view label;
  /// Display formatting of a value (null: the value as it is).
  std::string (*format)(std::string_view value, bool masked) = nullptr;
  /// The value to copy or use at a given time (null: the value itself).
  std::string (*transform)(std::string_view value, Timestamp now) = nullptr;
  /// Extra actions offered on the field.
  std::span<const FieldAction> actions;

  /// The type's wire text.
  [[nodiscard]] std::string_view typeText() const { return toWire(type); }
  /// The display label in the current language.
  [[nodiscard]] std::string name() const;
};

/// The field definitions in their fixed key order: username, password, email, url, date, month,
/// credit, phone, pin, text, note, totp (type guessing tests them in this order).
[[nodiscard]] const std::array<FieldDef, 12>& FIELD_DEFS();
/// The definition of a known type.
[[nodiscard]] const FieldDef& fieldDef(FieldType type);
/// The definition of a stored type text; the text definition for a text that is no known type.
[[nodiscard]] const FieldDef& fieldDef(std::string_view typeText);

/// The type of a field guessed from its name (a key of FIELD_DEFS occurring in it, ignoring case),
/// else from its value (the first match pattern that accepts it), else text; password when masked.
[[nodiscard]] FieldType guessFieldType(std::string_view name, std::string_view value = {}, bool masked = false);

/// The address the url field's "Open" action opens: the value, with "https://" in front unless it
/// starts with "http".
[[nodiscard]] std::string urlToOpen(std::string_view value);

/// The current time-based one-time code (30-second interval, 6 digits, HMAC-SHA-1) of a base32
/// secret; ENCODING_ERROR when the secret is not base32.
[[nodiscard]] std::string totpCode(std::string_view base32Secret, Timestamp now = Timestamp::now());

/// One typed value of a vault item.
class Field : public Serializable {
  QV_RECORD("field")
 public:
  /// The stored type text: a FieldType wire text, or any other text, which behaves as text.
  std::string type = "text";
  /// The field's label as the user named it.
  std::string name;
  /// The content (a base32 secret for totp, YYYY-MM-DD for date, YYYY-MM for month).
  std::string value;

  Field() = default;
  /// A field of a known type.
  explicit Field(FieldType type, std::string name = {}, std::string value = {});

  /// The known type, or nothing for a stored type that is none of the twelve.
  [[nodiscard]] std::optional<FieldType> knownType() const { return fromWire<FieldType>(std::string_view(type)); }
  /// The definition for `type` (the text definition for an unknown type).
  [[nodiscard]] const FieldDef& def() const { return fieldDef(type); }
  /// The definition's icon.
  [[nodiscard]] std::string_view icon() const { return def().icon; }
  /// What copying the field yields: the definition's transform of the value, or the value itself.
  [[nodiscard]] std::string transform(Timestamp now = Timestamp::now()) const;
  /// The value formatted for display, masked or not.
  [[nodiscard]] std::string format(bool masked) const;

  /// Guesses a missing or empty `type` from `name`, `value` and the legacy `masked` member.
  void _fromRaw(Json&& raw) override;

  /// Same type, name and value.
  friend bool operator==(const Field& a, const Field& b) {
    return a.type == b.type && a.name == b.name && a.value == b.value;
  }

  static FieldTable makeFields();
};

}  // namespace qv
