#pragma once
// Records kept in the local store, under the key "<kind>_<id>".

#include <string>

#include "quorvane/encoding/serializable.hpp"

namespace qv {

/// A record that the local store keeps under its kind and id.
class Storable : public Serializable {
 public:
  /// The id part of the storage key: the raw form's `id` member (empty when the record has none).
  [[nodiscard]] virtual std::string storageId() const;
  /// The storage key: kind, "_", id.
  [[nodiscard]] std::string storageKey() const;

 protected:
  Storable() = default;
  Storable(const Storable&) = default;
  Storable(Storable&&) = default;
  Storable& operator=(const Storable&) = default;
  Storable& operator=(Storable&&) = default;
};

}  // namespace qv
