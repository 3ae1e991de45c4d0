#pragma once
// Periodic clean-up of the store: expired sessions, and the records that addresses which never signed
// up leave behind when they ask for codes.

#include <cstddef>

#include "call.hpp"

namespace qv::server {

/// What a clean-up removed.
struct CleanupCounts {
  /// Expired sessions deleted.
  std::size_t sessions = 0;
  /// Authentication records of addresses without an account deleted.
  std::size_t authRecords = 0;
};

/// Deletes expired sessions (and drops them from their accounts' session lists), and the
/// authentication records of addresses without an account whose last request is long over and that
/// hold nothing else (no invitation, no stored backup).
CleanupCounts cleanUp(Services& services);

}  // namespace qv::server
