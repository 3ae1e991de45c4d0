#pragma once
// What the record fuzzers share: read a record from text, and whenever that succeeds, check that its
// raw form reads back to the same text.

#include <cstdlib>
#include <string>
#include <string_view>

#include "quorvane/encoding/error.hpp"

namespace qv::fuzz {

/// Reads `record` from `text`; aborts when a successfully read record does not round-trip. Returns the
/// record when it was read, null when reading failed cleanly.
template <class T>
T* roundTrip(std::string_view text, T& record) {
  try {
    record.fromJSON(text);
    std::string once = record.toJSON();
    T again;
    again.fromJSON(once);
    if (again.toJSON() != once) std::abort();
    return &record;
  } catch (const qv::Err&) {
  } catch (const qv::Failure&) {
  }
  return nullptr;
}

/// `roundTrip` on a fresh record of class T.
template <class T>
void roundTrip(std::string_view text) {
  T record;
  (void)roundTrip(text, record);
}

}  // namespace qv::fuzz
