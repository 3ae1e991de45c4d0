#pragma once
// Records with a raw form: a static field table per class drives reading and writing.

#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "quorvane/encoding/bytes.hpp"
#include "quorvane/encoding/codec.hpp"
#include "quorvane/encoding/json.hpp"

namespace qv {

class JsonWriter;
class Serializable;

/// One field of a record's raw form: its name and how it is written and read.
struct FieldDesc {
  std::string name;
  /// The field's raw value, or nothing when the field is absent.
  std::function<std::optional<Json>(const Serializable&, std::string_view version)> write;
  /// Sets the field from a raw member value (which may be null).
  std::function<void(Serializable&, Json&&)> read;
};

/// The fields of a record class in raw-form order.
class FieldTable {
 public:
  [[nodiscard]] const std::vector<FieldDesc>& fields() const noexcept { return fields_; }
  [[nodiscard]] const FieldDesc* find(std::string_view name) const noexcept;
  /// Adds a field at the end, or replaces the field of the same name in its place.
  void put(FieldDesc field);

 private:
  std::vector<FieldDesc> fields_;
};

/// Builds a field table for the record class `Self`, whose fields may be declared in base classes.
template <class Self>
class Fields {
 public:
  /// A field whose codec follows from its C++ type (see codec.hpp).
  template <class C, class T>
  Fields& add(std::string name, T C::*member) {
    static_assert(std::is_base_of_v<C, Self>);
    table_.put(FieldDesc{
        std::move(name),
        [member](const Serializable& s, std::string_view version) -> std::optional<Json> {
          return Codec<T>::encode(static_cast<const Self&>(s).*member, version);
        },
        [member](Serializable& s, Json&& raw) { Codec<T>::decode(std::move(raw), static_cast<Self&>(s).*member); },
    });
    return *this;
  }
  /// A field with its own encoder (value → raw value or nothing) and decoder (raw value → value).
  template <class C, class T, class Enc, class Dec>
  Fields& custom(std::string name, T C::*member, Enc encode, Dec decode) {
    static_assert(std::is_base_of_v<C, Self>);
    table_.put(FieldDesc{
        std::move(name),
        [member, encode](const Serializable& s, std::string_view) -> std::optional<Json> {
          return encode(static_cast<const Self&>(s).*member);
        },
        [member, decode](Serializable& s, Json&& raw) { decode(std::move(raw), static_cast<Self&>(s).*member); },
    });
    return *this;
  }
  /// Appends (or overrides with) every field of another table.
  Fields& extend(const FieldTable& other) {
    for (const auto& f : other.fields()) table_.put(f);
    return *this;
  }
  [[nodiscard]] FieldTable build() && { return std::move(table_); }
  [[nodiscard]] FieldTable build() const& { return table_; }

 private:
  FieldTable table_;
};

/// A record with a raw form: an ordered JSON object with one member per field, then `kind` and `version`.
class Serializable {
 public:
  virtual ~Serializable() = default;

  /// The record's kind: its class name in lower case.
  [[nodiscard]] virtual std::string_view kind() const noexcept = 0;
  /// The class's fields in raw-form order.
  [[nodiscard]] virtual const FieldTable& fieldTable() const = 0;

  /// The raw form, written in the latest version or downgraded to `version` when one is given.
  [[nodiscard]] Json toRaw(std::string_view version = {}) const;
  /// Reads the record from a raw form: upgrade, `_fromRaw`, `validate` (ENCODING_ERROR when it fails).
  Serializable& fromRaw(Json raw);
  /// The default field walker for writing.
  [[nodiscard]] virtual Json _toRaw(std::string_view version) const;
  /// The default field walker for reading.
  virtual void _fromRaw(Json&& raw);
  /// True when every field holds a value of the right type and within its limits.
  [[nodiscard]] virtual bool validate() const { return true; }

  /// Canonical JSON text of the raw form.
  [[nodiscard]] std::string toJSON() const;
  /// Appends the text of `toJSON` to a writer. Records with large members override it to write them
  /// straight into the writer instead of building the raw form first.
  virtual void writeJSON(JsonWriter& out) const;
  Serializable& fromJSON(std::string_view text);
  /// UTF-8 bytes of `toJSON`.
  [[nodiscard]] Bytes toBytes() const;
  Serializable& fromBytes(BytesView bytes);

  /// Copies transient state that the raw form does not carry (an unlocked key) into a clone.
  virtual void copyTransientTo(Serializable& /*clone*/) const {}

 protected:
  Serializable() = default;
  Serializable(const Serializable&) = default;
  Serializable(Serializable&&) = default;
  Serializable& operator=(const Serializable&) = default;
  Serializable& operator=(Serializable&&) = default;

  /// Writes `{` + the members of the raw form at the latest version + `}`, as `toRaw` builds them for a
  /// record that keeps the default `_toRaw`. `custom` may take over a member: it returns true when it
  /// wrote the member (starting with `beginMember`) or left it out on purpose, false to have the
  /// member's codec write it.
  using MemberWriter = std::function<bool(std::string_view name, JsonWriter& out, bool& first)>;
  void writeMembers(JsonWriter& out, const MemberWriter& custom) const;
  /// Writes the comma before any member but the first, and `"name":`.
  static void beginMember(JsonWriter& out, std::string_view name, bool& first);
  /// Writes bytes as their codec does (quoted URL-safe base64), without building the text first.
  static void writeBase64(JsonWriter& out, BytesView bytes);
};

/// A deep copy through the raw form, carrying the transient state that the class carries.
template <class T>
[[nodiscard]] T clone(const T& record) {
  T copy;
  copy.fromRaw(record.toRaw());
  record.copyTransientTo(copy);
  return copy;
}

/// Reads a record of class T from a raw form.
template <class T>
[[nodiscard]] T fromRaw(Json raw) {
  T record;
  record.fromRaw(std::move(raw));
  return record;
}

/// Reads a record of class T from JSON text.
template <class T>
[[nodiscard]] T fromJSON(std::string_view text) {
  T record;
  record.fromJSON(text);
  return record;
}

/// AsSerializable with one class: the nested record's own raw form.
template <class T>
struct Codec<T, std::enable_if_t<std::is_base_of_v<Serializable, T>>> {
  static std::optional<Json> encode(const T& v, std::string_view version) { return v.toRaw(version); }
  static void decode(Json&& raw, T& out) {
    if (!raw.isObject()) badRawValue("object");
    out = T{};
    out.fromRaw(std::move(raw));
  }
};

/// AsSerializable with several classes: chosen by the member's `kind`; an unknown kind stays an untyped map.
template <class... Ts>
struct Codec<std::variant<Ts...>> {
  using V = std::variant<Ts...>;
  static_assert(std::is_same_v<std::variant_alternative_t<sizeof...(Ts) - 1, V>, Json>,
                "the last alternative holds records of unknown kind");
  static std::optional<Json> encode(const V& v, std::string_view version) {
    return std::visit(
        [&](const auto& x) -> std::optional<Json> {
          using X = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<X, Json>) return x;
          else return x.toRaw(version);
        },
        v);
  }
  static void decode(Json&& raw, V& out) {
    if (!raw.isObject()) badRawValue("object");
    const Json* k = raw.find("kind");
    std::string_view kind = k && k->isString() ? std::string_view(k->asString()) : std::string_view();
    bool done = (tryRead<Ts>(kind, raw, out) || ...);
    if (!done) out = std::move(raw);
  }

 private:
  template <class X>
  static bool tryRead(std::string_view kind, Json& raw, V& out) {
    if constexpr (std::is_same_v<X, Json>) {
      return false;
    } else {
      if (kind != X::KIND) return false;
    X x;
    x.fromRaw(std::move(raw));
    out = std::move(x);
    return true;
    }
  }
};

}  // namespace qv

/// Declares a record class's kind and field table accessor; the class defines `static FieldTable makeFields()`.
#define QV_RECORD(KindText)                                                  \
 public:                                                                     \
  static constexpr std::string_view KIND = KindText;                         \
  [[nodiscard]] std::string_view kind() const noexcept override { return KIND; } \
  [[nodiscard]] const ::qv::FieldTable& fieldTable() const override {       \
    static const ::qv::FieldTable table = makeFields();                      \
    return table;                                                            \
  }
