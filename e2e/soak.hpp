#pragma once
// A randomised soak of three clients (two devices of one account and a second account sharing a vault
// with it) against a real server: a seeded schedule of edits, moves, deletions, attachments, locks,
// logouts, client restarts, server outages and server kills, then every client synchronises and the
// checker looks for lost edits, diverging clients and stores that do not open.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace qv::e2e {

/// What one soak run does.
struct SoakOptions {
  /// Seeds the schedule: the same seed gives the same operations.
  std::uint64_t seed = 1;
  /// Operations in the schedule.
  int operations = 200;
  /// Where the server's and the clients' data live.
  std::filesystem::path dir;
};

/// What a soak run did and found.
struct SoakReport {
  /// Operations run, by kind.
  std::map<std::string, int> operations;
  /// Faults injected, by kind (server stopped, server killed during a write, client restarted, ...).
  std::map<std::string, int> faults;
  /// Conflicting edits the clients merged.
  std::size_t conflicts = 0;
  /// Operations that failed, by message (expected ones, such as a logout refused for unsent changes, and
  /// unexpected ones alike; none of them is a violation by itself).
  std::map<std::string, int> failures;
  /// What the checker found: each one a lost edit, a diverging client or a store that does not open.
  std::vector<std::string> violations;

  /// The total of `operations`.
  [[nodiscard]] int total() const;
  /// A few lines for people.
  [[nodiscard]] std::string summary() const;
};

/// Runs one seeded schedule and checks the outcome.
[[nodiscard]] SoakReport runSoak(const SoakOptions& options);

}  // namespace qv::e2e
