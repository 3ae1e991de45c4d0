#pragma once
// Format versions of raw forms and the transformations between neighbouring versions.

#include <array>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "quorvane/encoding/json.hpp"

namespace qv {

/// Known format versions, oldest first.
inline constexpr std::array<std::string_view, 3> VERSIONS = {"3.0.14", "3.1.0", "4.0.0"};
inline constexpr std::string_view EARLIEST_VERSION = "3.0.14";
inline constexpr std::string_view LATEST_VERSION = "4.0.0";

/// A transformation of a raw object of the given kind (in place).
using RawTransform = std::function<void(std::string_view kind, Json& raw)>;

/// The `up` and `down` transformations of one kind within one step.
struct MigrationPair {
  RawTransform up;
  RawTransform down;
};

/// One step between neighbouring versions; the key "all" applies to records of every kind.
struct Migration {
  std::string_view from;
  std::string_view to;
  std::map<std::string, MigrationPair, std::less<>> transforms;
};

/// The migration table.
[[nodiscard]] const std::vector<Migration>& MIGRATIONS();

/// Orders version texts part by part (negative, zero or positive).
[[nodiscard]] int compareVersions(std::string_view a, std::string_view b);

/// Upgrades a raw object of the given kind to `target` (the latest by default), in place.
/// A version later than the latest fails with UNSUPPORTED_VERSION.
Json& upgrade(std::string_view kind, Json& raw, std::string_view target = LATEST_VERSION);
/// Downgrades a raw object of the given kind to `target`, in place; stamps the latest version when missing.
Json& downgrade(std::string_view kind, Json& raw, std::string_view target = LATEST_VERSION);

}  // namespace qv
