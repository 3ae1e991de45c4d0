#pragma once
// Records kept in the local store, under the key "<kind>_<id>".

#include "quorvane/serializable.hpp"

namespace qv {

/// A record that the local store keeps; it adds nothing to `Serializable` but marks what may be stored.
class Storable : public Serializable {
 protected:
  Storable() = default;
  Storable(const Storable&) = default;
  Storable(Storable&&) = default;
  Storable& operator=(const Storable&) = default;
  Storable& operator=(Storable&&) = default;
};

}  // namespace qv
