/*
 * Compares OrderedMap with a plain vector of pairs that is slow but obviously ordered. A long
 * random run applies the same edit to both and regularly compares order, values and look-ups. The
 * remaining tests cover copies, moves and the stability of value addresses as the map grows.
 */
#include "quorvane/encoding/ordered_map.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace qv {
namespace {

using Pairs = std::vector<std::pair<std::string, int>>;

// Reads the map by iteration alone, so comparing the result checks the order as well as the
// values.
Pairs contents(const OrderedMap<int>& map) {
  Pairs out;
  for (const auto& entry : map) out.emplace_back(entry.key, entry.value);
  return out;
}

// The reference: pairs in insertion order, found by walking.
struct Reference {
  Pairs pairs;
  // The iterator is good only until the next insertion or removal, so each step looks its key up
  // afresh.
  Pairs::iterator at(const std::string& key) {
    return std::find_if(pairs.begin(), pairs.end(), [&](const auto& p) { return p.first == key; });
  }
};

void expectSame(const OrderedMap<int>& map, Reference& ref, const std::vector<std::string>& keys) {
  ASSERT_EQ(contents(map), ref.pairs);
  // The caller passes every key it might have used, so removed keys are looked up too and must
  // come back as null.
  for (const std::string& key : keys) {
    auto it = ref.at(key);
    const int* found = map.find(key);
    if (it == ref.pairs.end()) {
      EXPECT_EQ(found, nullptr) << key;
    } else {
      ASSERT_NE(found, nullptr) << key;
      EXPECT_EQ(*found, it->second) << key;
    }
  }
}

TEST(OrderedMap, RandomEditsMatchAReferenceInOrderAndLookUp) {
  // Few distinct keys over many operations: long probe runs, removals inside runs and wrap-around.
  std::mt19937 random(7);
  std::vector<std::string> keys;
  for (int i = 0; i < 300; ++i) keys.push_back("item-" + std::to_string(i));
  OrderedMap<int> map;
  Reference ref;
  for (int step = 0; step < 20000; ++step) {
    const std::string& key = keys[random() % keys.size()];
    // Three cases in five set, one erases a single key and one erases by condition, which keeps
    // the map partly filled.
    switch (random() % 5) {
      case 0:
      case 1:
      case 2: {
        map.set(key, step);
        auto it = ref.at(key);
        if (it == ref.pairs.end()) ref.pairs.emplace_back(key, step);
        else it->second = step;
        break;
      }
      case 3: {
        auto it = ref.at(key);
        EXPECT_EQ(map.erase(key), it != ref.pairs.end());
        if (it != ref.pairs.end()) ref.pairs.erase(it);
        break;
      }
      default: {
        const int cut = static_cast<int>(random() % 20000);
        // Values are step numbers, so a cut of 100 removes those still present among 0, 7, 14 up
        // to 98. Such entries lie scattered through the map, not in one block.
        map.eraseIf([&](const OrderedMap<int>::Entry& e) { return e.value % 7 == 0 && e.value < cut; });
        std::erase_if(ref.pairs, [&](const auto& p) { return p.second % 7 == 0 && p.second < cut; });
        break;
      }
    }
    if (step % 1000 == 0) expectSame(map, ref, keys);
  }
  expectSame(map, ref, keys);
}

TEST(OrderedMap, CopiesAndMovesKeepOrderAndIndex) {
  OrderedMap<int> map;
  for (int i = 0; i < 100; ++i) map.set("k" + std::to_string(i), i);
  map.erase("k50");

  OrderedMap<int> copy = map;
  // Changing the copy must not reach the original, whose k0 stays 0.
  copy.set("k0", -1);
  EXPECT_EQ(*map.find("k0"), 0);
  EXPECT_EQ(*copy.find("k0"), -1);

  OrderedMap<int> moved = std::move(copy);
  EXPECT_EQ(*moved.find("k99"), 99);
  EXPECT_EQ(moved.find("k50"), nullptr);
  EXPECT_EQ(moved.size(), 99u);
  EXPECT_EQ(moved.begin()->key, "k0");
  EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): a moved-from map is left empty
  EXPECT_EQ(copy.find("k1"), nullptr);
  // A moved-from map must also take new entries, not just report itself empty.
  copy.set("new", 1);
  EXPECT_EQ(*copy.find("new"), 1);

  map = moved;
  EXPECT_EQ(contents(map), contents(moved));
  map.clear();
  EXPECT_EQ(map.find("k1"), nullptr);
  map.set("again", 2);
  EXPECT_EQ(contents(map), (Pairs{{"again", 2}}));
}

TEST(OrderedMap, ValuesStayInPlaceWhileTheIndexGrows) {
  OrderedMap<int> map;
  // The address of a stored value is kept across 5000 insertions and a reserve; callers may hold
  // such pointers while the map grows.
  int* first = &map.set("first", 1);
  for (int i = 0; i < 5000; ++i) map.set(std::to_string(i), i);
  EXPECT_EQ(map.find("first"), first);
  map.reserve(100000);
  EXPECT_EQ(map.find("first"), first);
  EXPECT_EQ(*map.find("4999"), 4999);
}

}  // namespace
}  // namespace qv
