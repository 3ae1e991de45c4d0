#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "quorvane/encoding/bytes.hpp"
#include "encoding/wipe_watch.hpp"

namespace {

using qv::SecretBytes;
using qv::test::WipeWatch;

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
