#pragma once
// Watches the wiping of secret buffers: a fixture whose tests can ask whether a buffer was zeroed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "quorvane/encoding/bytes.hpp"

namespace qv::test {

/// One wiped buffer: where it was, how long, and whether it was all zero afterwards.
struct Wiped {
  const std::uint8_t* data;
  std::size_t size;
  bool allZero;
};
inline std::vector<Wiped> gWiped;

inline void observe(const std::uint8_t* data, std::size_t size) {
  gWiped.push_back({data, size, std::all_of(data, data + size, [](std::uint8_t b) { return b == 0; })});
}

/// Records every wipe while a test runs.
class WipeWatch : public ::testing::Test {
 protected:
  void SetUp() override {
    gWiped.clear();
    qv::detail::setWipeObserver(&observe);
  }
  void TearDown() override { qv::detail::setWipeObserver(nullptr); }
  static bool wasWiped(const std::uint8_t* p) {
    return std::any_of(gWiped.begin(), gWiped.end(), [&](const Wiped& w) { return w.data == p && w.allZero; });
  }
};

}  // namespace qv::test
