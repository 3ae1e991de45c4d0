#include "quorvane/tools/randomart.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "quorvane/encoding/error.hpp"

namespace qv {
namespace {

RandomArtOptions board(int width, int height) {
  RandomArtOptions options;
  options.width = width;
  options.height = height;
  return options;
}

// Worked by hand on a 3 × 3 board, starting in the centre (1, 1) as (column, row):
//   0x1B = 00 01 10 11, pairs from the lowest: 11 right-down (2,2); 10 left-down (1,3) → (1,2);
//          01 right-up (2,1); 00 left-up (1,0).
//   0xE4 = 11 10 01 00: 00 left-up (0,-1) → (0,0); 01 right-up (1,-1) → (1,0); 10 left-down (0,1);
//          11 right-down (1,2).
// Visits: (1,1) 1, (2,2) 1, (1,2) 2, (2,1) 1, (1,0) 2, (0,0) 1, (0,1) 1 — nine positions in all;
// then the start (1,1) becomes 15 and the end (1,2) 16.
TEST(RandomArt, SmallBoardWorkedByHand) {
  const Bytes fingerprint = {0x1B, 0xE4};
  const RandomArt art = randomArt(fingerprint, board(3, 3));
  EXPECT_EQ(art.width, 3);
  EXPECT_EQ(art.height, 3);
  EXPECT_EQ(art.values, (RandomArtGrid{{1, 2, 0}, {1, 15, 1}, {0, 16, 1}}));
  EXPECT_EQ(art.symbols,
            (std::vector<std::vector<std::string>>{{".", "o", " "}, {".", "S", "."}, {" ", "E", "."}}));
}

TEST(RandomArt, WalksAlongAndIntoTheWalls) {
  struct Case {
    const char* name;
    Bytes fingerprint;
    RandomArtOptions options;
    RandomArtGrid expected;
  };
  auto empty = [](int w, int h) {
    return RandomArtGrid(static_cast<std::size_t>(h), std::vector<int>(static_cast<std::size_t>(w), 0));
  };

  // All zero bytes: up-left from (8,4) through (7,3) (6,2) (5,1) (4,0), then along the top wall to
  // the corner (0,0), where the remaining moves stay.
  RandomArtGrid zeros = empty(17, 9);
  zeros[4][8] = 15;
  zeros[3][7] = zeros[2][6] = zeros[1][5] = 1;
  for (int x = 1; x <= 4; ++x) zeros[0][static_cast<std::size_t>(x)] = 1;
  zeros[0][0] = 16;

  // Two 0xFF bytes: eight moves down-right from (8,4); the bottom row is reached after four
  // moves (12,8) and the rest slide along it to (16,8).
  RandomArtGrid ones = empty(17, 9);
  ones[4][8] = 15;
  ones[5][9] = ones[6][10] = ones[7][11] = 1;
  for (int x = 12; x <= 15; ++x) ones[8][static_cast<std::size_t>(x)] = 1;
  ones[8][16] = 16;

  // 0x33 = 00 11 00 11: right-down, left-up, twice per byte; the walk ends where it started and the
  // end mark wins. The start was visited five times, (2,2) four times.
  RandomArtGrid back = empty(3, 3);
  back[1][1] = 16;
  back[2][2] = 4;

  // No moves: start and end coincide.
  RandomArtGrid still = empty(5, 3);
  still[1][2] = 16;

  const Case cases[] = {
      {"zeros", Bytes(32, 0x00), {}, zeros},
      {"ones", Bytes{0xFF, 0xFF}, {}, ones},
      {"back to start", Bytes{0x33, 0x33}, board(3, 3), back},
      {"empty fingerprint", Bytes{}, board(5, 3), still},
      {"one cell", Bytes{0x12, 0x34}, board(1, 1), RandomArtGrid{{16}}},
  };
  for (const auto& c : cases) EXPECT_EQ(getValues(c.fingerprint, c.options), c.expected) << c.name;
}

TEST(RandomArt, CellsVisitedMoreOftenThanTheSymbolsReach) {
  // 23 moves up-left into the corner (0,0), then one right-down back to the start: the corner has
  // 23 visits, past the last symbol, and takes the densest visit symbol.
  const Bytes fingerprint = {0x00, 0x00, 0x00, 0x00, 0x00, 0xC0};
  const RandomArt art = randomArt(fingerprint, board(3, 3));
  EXPECT_EQ(art.values, (RandomArtGrid{{23, 0, 0}, {0, 16, 0}, {0, 0, 0}}));
  EXPECT_EQ(art.symbols[0][0], "^");
  EXPECT_EQ(art.symbols[1][1], "E");

  RandomArtOptions few = board(3, 3);
  few.symbols = {"a", "b"};
  EXPECT_EQ(randomArt(fingerprint, few).symbols[0][0], "b");
  few.symbols = {};
  EXPECT_EQ(randomArt(fingerprint, few).symbols[0][0], "");
}

TEST(RandomArt, RefusesBadOptionsAndFingerprints) {
  struct Case {
    Bytes fingerprint;
    int width;
    int height;
    const char* message;
  };
  const Case cases[] = {
      {Bytes(32, 1), 10, 9, "The height and width options must be odd numbers"},
      {Bytes(32, 1), 17, 8, "The height and width options must be odd numbers"},
      {Bytes(32, 1), 0, 9, "The height and width options must be odd numbers"},
      {Bytes(32, 1), -1, 9, "The height and width options must be positive"},
      {Bytes(3, 1), 17, 9, "The fingerprint length must be an even number"},
      {Bytes(31, 1), 11, 11, "The fingerprint length must be an even number"},
  };
  for (const auto& c : cases) {
    try {
      (void)randomArt(c.fingerprint, board(c.width, c.height));
      ADD_FAILURE() << c.message;
    } catch (const Failure& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(RandomArt, DefaultBoardForAFullFingerprint) {
  Bytes fingerprint(32);
  for (std::size_t i = 0; i < fingerprint.size(); ++i)
    fingerprint[i] = static_cast<std::uint8_t>(i * 37 + 11);
  const RandomArt art = randomArt(fingerprint);
  ASSERT_EQ(art.values.size(), 9u);
  ASSERT_EQ(art.symbols.size(), 9u);
  int marks = 0;
  for (std::size_t r = 0; r < 9; ++r) {
    ASSERT_EQ(art.values[r].size(), 17u);
    for (std::size_t c = 0; c < 17; ++c) {
      const int v = art.values[r][c];
      EXPECT_GE(v, 0);
      if (v >= 15) ++marks;
      if (v <= 16) {
        EXPECT_EQ(art.symbols[r][c], RandomArtOptions().symbols[static_cast<std::size_t>(v)]);
      }
    }
  }
  EXPECT_TRUE(art.values[4][8] == 15 || art.values[4][8] == 16);  // the start, unless the walk ends there
  EXPECT_GE(marks, 1);
}

}  // namespace
}  // namespace qv
