// The soak as a test: a short seeded run in every test run; `make soak` runs longer ones
// (QV_SOAK_SEEDS="1-20", QV_SOAK_OPERATIONS per seed, or QV_SOAK_SECONDS to go on with new seeds until
// the time is up) and prints what each did.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>

#include "soak.hpp"
#include "test_support.hpp"

namespace qv::e2e {
namespace {

int envNumber(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && *text != '\0' ? std::atoi(text) : fallback;
}

TEST(Soak, SeededSchedulesLoseNoConfirmedEditAndConverge) {
  int first = 1;
  int last = 2;
  if (const char* seeds = std::getenv("QV_SOAK_SEEDS"); seeds != nullptr && *seeds != '\0') {
    const std::string text(seeds);
    const auto dash = text.find('-');
    first = std::atoi(text.substr(0, dash).c_str());
    last = dash == std::string::npos ? first : std::atoi(text.substr(dash + 1).c_str());
  }
  const int operations = envNumber("QV_SOAK_OPERATIONS", 150);
  const int seconds = envNumber("QV_SOAK_SECONDS", 0);
  const auto start = std::chrono::steady_clock::now();
  int total = 0;
  std::size_t violations = 0;
  for (int seed = first;; ++seed) {
    const bool timed = seconds > 0;
    if (!timed && seed > last) break;
    if (timed && std::chrono::steady_clock::now() - start > std::chrono::seconds(seconds)) break;
    test::TempDir dir;
    const SoakReport report = runSoak(SoakOptions{static_cast<std::uint64_t>(seed), operations, dir.path()});
    std::cout << "soak seed " << seed << ": " << report.summary() << "\n";
    EXPECT_TRUE(report.violations.empty()) << "seed " << seed;
    total += report.total();
    violations += report.violations.size();
  }
  std::cout << "soak: " << total << " operations, " << violations << " violations\n";
}

}  // namespace
}  // namespace qv::e2e
