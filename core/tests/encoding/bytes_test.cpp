#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "quorvane/encoding/bytes.hpp"
#include "quorvane/containers/container.hpp"
#include "quorvane/crypto/crypto.hpp"

namespace {

using qv::SecretBytes;

struct Wiped {
  const std::uint8_t* data;
  std::size_t size;
  bool allZero;
};
std::vector<Wiped> gWiped;

void observe(const std::uint8_t* data, std::size_t size) {
  gWiped.push_back({data, size, std::all_of(data, data + size, [](std::uint8_t b) { return b == 0; })});
}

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

TEST_F(WipeWatch, SecretBytesWipeOnDestructionReassignmentAndShrink) {
  const std::uint8_t* p;
  {
    SecretBytes s{1, 2, 3};
    p = s.data();
  }
  EXPECT_TRUE(wasWiped(p));

  SecretBytes a{4, 5, 6}, b{7};
  p = a.data();
  a = b;
  EXPECT_TRUE(wasWiped(p));

  SecretBytes c{9, 9, 9, 9};
  c.resize(1);
  EXPECT_EQ(c.data()[1], 0);  // the dropped tail is zeroed while the buffer is kept
  const std::uint8_t* before = c.data();
  c.resize(100);  // growing moves to a new buffer and wipes the old one
  EXPECT_TRUE(wasWiped(before));
  EXPECT_EQ(c[0], 9);
}

// A container that lets the test see where its key lives.
class PeekContainer : public qv::SimpleContainer {
 public:
  const std::uint8_t* keyBuffer() const { return key().data(); }
};

TEST_F(WipeWatch, ContainerKeyIsWipedOnLock) {
  PeekContainer c;
  SecretBytes key = qv::getCryptoProvider().generateKey(qv::AESKeyParams());
  c.unlock(key);
  c.setData(qv::Bytes{1, 2, 3});
  const std::uint8_t* buffer = c.keyBuffer();
  ASSERT_NE(buffer, nullptr);
  c.lock();
  EXPECT_TRUE(c.locked());
  EXPECT_TRUE(wasWiped(buffer));
  EXPECT_THROW((void)c.getData(), qv::Err);
}

TEST(SecretBytes, ConstantTimeEqualityAndAdoption) {
  EXPECT_EQ((SecretBytes{1, 2}), (SecretBytes{1, 2}));
  EXPECT_FALSE((SecretBytes{1, 2}) == (SecretBytes{1, 3}));
  EXPECT_FALSE((SecretBytes{1, 2}) == (SecretBytes{1, 2, 0}));
  qv::Bytes plain = {5, 6};
  SecretBytes s = SecretBytes::adopt(std::move(plain));
  EXPECT_EQ(s.size(), 2u);
  EXPECT_TRUE(plain.empty());
}

}  // namespace
