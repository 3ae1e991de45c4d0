#include "quorvane/async/timing.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include "quorvane/encoding/error.hpp"

namespace qv {
namespace {

// A call of a wrapped operation: when it ran and with which arguments.
struct Call {
  std::int64_t at;
  std::string arg;
  friend bool operator==(const Call&, const Call&) = default;
};

std::ostream& operator<<(std::ostream& os, const Call& r) { return os << "{" << r.at << ", " << r.arg << "}"; }

// Calls `call(arg)` at each listed time, advancing the scheduler, then lets `tail` ms pass.
template <class F>
void callAt(ManualScheduler& s, F& call, const std::vector<std::pair<std::int64_t, std::string>>& calls,
            std::int64_t tail) {
  for (const auto& [at, arg] : calls) {
    s.advance(at - s.now());
    call(arg);
  }
  s.advance(tail);
}

TEST(ManualScheduler, RunsDueCallbacksInTimeOrderWithTheClockAtTheirDueTime) {
  ManualScheduler s(1000);
  std::vector<std::string> log;
  auto record = [&](std::string name) { return [&, name] { log.push_back(name + "@" + std::to_string(s.now())); }; };
  s.schedule(300, record("c"));
  s.schedule(100, record("a"));
  s.schedule(300, record("d"));  // same time: in order of scheduling
  s.schedule(-50, record("now"));  // negative counts as 0
  s.schedule(200, [&] {
    log.push_back("b@" + std::to_string(s.now()));
    s.schedule(50, record("nested"));  // due within the same step
    s.schedule(0, record("zero"));
  });
  EXPECT_EQ(s.pendingCount(), 5u);
  EXPECT_TRUE(log.empty());  // nothing runs inside schedule

  s.advance(299);
  EXPECT_EQ(log, (std::vector<std::string>{"now@1000", "a@1100", "b@1200", "zero@1200", "nested@1250"}));
  EXPECT_EQ(s.now(), 1299);
  s.advance(1);
  EXPECT_EQ(log.back(), "d@1300");
  EXPECT_EQ(s.pendingCount(), 0u);
  EXPECT_THROW(s.advance(-1), Failure);
}

TEST(ManualScheduler, CancelledCallbacksNeverRun) {
  ManualScheduler s;
  int runs = 0;
  TimerHandle keep = s.schedule(10, [&] { ++runs; });
  TimerHandle drop = s.schedule(10, [&] { ++runs; });
  EXPECT_TRUE(drop.pending());
  drop.cancel();
  drop.cancel();  // twice is harmless
  EXPECT_FALSE(drop.pending());
  EXPECT_EQ(s.pendingCount(), 1u);
  s.advance(100);
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(keep.pending());
  keep.cancel();  // after the run: no effect
  TimerHandle().cancel();  // an empty handle
  EXPECT_EQ(runs, 1);
}

TEST(Throttle, FirstCallRunsAtOnceLaterCallsCollapseToOneRunAfterTheDelay) {
  const struct {
    const char* name;
    std::vector<std::pair<std::int64_t, std::string>> calls;
    std::vector<Call> expected;
  } cases[] = {
      {"burst", {{0, "a"}, {100, "b"}, {200, "c"}}, {{0, "a"}, {1000, "c"}}},
      {"single", {{0, "a"}}, {{0, "a"}}},
      // After a quiet period the scheduled run is due at once.
      {"after a pause", {{0, "a"}, {5000, "b"}}, {{0, "a"}, {5000, "b"}}},
      // A call while a run is pending moves nothing but the arguments.
      {"two bursts",
       {{0, "a"}, {500, "b"}, {1500, "c"}, {1600, "d"}, {1999, "e"}},
       {{0, "a"}, {1000, "b"}, {2000, "e"}}},
      // A call when the delay has just passed runs on the next turn; the one after it waits again.
      {"calls at the end of the delay", {{0, "a"}, {1000, "b"}, {1000, "c"}}, {{0, "a"}, {1000, "b"}, {2000, "c"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ManualScheduler s;
    std::vector<Call> runs;
    auto throttled = throttle(s, [&](const std::string& arg) { runs.push_back({s.now(), arg}); }, 1000);
    callAt(s, throttled, c.calls, 10000);
    EXPECT_EQ(runs, c.expected);
  }
}

TEST(Throttle, FirstCallRunsSynchronously) {
  ManualScheduler s;
  int runs = 0;
  auto throttled = throttle(s, [&] { ++runs; }, 1000);
  throttled();
  EXPECT_EQ(runs, 1);
  throttled();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(s.pendingCount(), 1u);
}

TEST(Throttle, RunsAreNeverCloserThanTheDelay) {
  ManualScheduler s;
  std::vector<std::int64_t> runs;
  auto throttled = throttle(s, [&](int) { runs.push_back(s.now()); }, 1000);
  for (int t = 0; t < 10000; t += 70) {
    s.advance(t - s.now());
    throttled(t);
  }
  s.advance(5000);
  ASSERT_GE(runs.size(), 2u);
  for (std::size_t i = 1; i < runs.size(); ++i) EXPECT_GE(runs[i] - runs[i - 1], 1000);
  EXPECT_EQ(runs.back(), 10000);  // the last call of the burst is delivered
}

TEST(Throttle, CancelDropsThePendingRunAndCopiesShareState) {
  ManualScheduler s;
  std::vector<Call> runs;
  auto throttled = throttle(s, [&](std::string arg) { runs.push_back({s.now(), std::move(arg)}); }, 1000);
  std::function<void(std::string)> copy = throttled;
  copy("a");
  copy("b");
  throttled.cancel();
  s.advance(3000);
  EXPECT_EQ(runs, (std::vector<Call>{{0, "a"}}));
  throttled("c");  // due at once: the last run was long ago
  s.advance(0);
  EXPECT_EQ(runs.back(), (Call{3000, "c"}));
}

TEST(Debounce, RunsOnceAfterTheCallsStopWithTheLatestArguments) {
  const struct {
    const char* name;
    std::vector<std::pair<std::int64_t, std::string>> calls;
    std::vector<Call> expected;
  } cases[] = {
      {"burst", {{0, "a"}, {100, "b"}, {200, "c"}}, {{500, "c"}}},
      {"single", {{50, "a"}}, {{350, "a"}}},
      {"two bursts", {{0, "a"}, {299, "b"}, {1000, "c"}, {1100, "d"}}, {{599, "b"}, {1400, "d"}}},
      {"gap of exactly the delay", {{0, "a"}, {300, "b"}}, {{300, "a"}, {600, "b"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ManualScheduler s;
    std::vector<Call> runs;
    auto debounced = debounce(s, [&](const std::string& arg) { runs.push_back({s.now(), arg}); }, 300);
    callAt(s, debounced, c.calls, 10000);
    EXPECT_EQ(runs, c.expected);
  }
}

TEST(Debounce, CancelledRunsNeverFireAndReentrantCallsWork) {
  ManualScheduler s;
  std::vector<Call> runs;
  std::function<void(int)> again;
  auto debounced = debounce(s, [&](int n) {
    runs.push_back({s.now(), std::to_string(n)});
    if (n < 3) again(n + 1);  // schedules the next run from inside a run
  }, 100);
  again = debounced;
  debounced(1);
  debounced.cancel();
  s.advance(1000);
  EXPECT_TRUE(runs.empty());
  EXPECT_EQ(s.pendingCount(), 0u);

  debounced(1);
  s.advance(1000);
  EXPECT_EQ(runs, (std::vector<Call>{{1100, "1"}, {1200, "2"}, {1300, "3"}}));
}

TEST(Debounce, KeepsSeveralArgumentsOfMixedKinds) {
  ManualScheduler s;
  std::vector<std::string> seen;
  auto debounced = debounce(s, [&](int n, std::string text, const std::vector<int>& list) {
    seen.push_back(std::to_string(n) + text + std::to_string(list.size()));
  }, 10);
  debounced(1, "x", {1, 2});
  std::string moved = "y";
  debounced(2, std::move(moved), {1, 2, 3});
  s.advance(10);
  EXPECT_EQ(seen, (std::vector<std::string>{"2y3"}));
}

TEST(AsioScheduler, RunsTimersInOrderAndSkipsCancelledOnes) {
  asio::io_context loop;
  AsioScheduler s(loop.get_executor());
  std::vector<std::string> log;
  // Taken before the first timer starts: the clock is read in whole milliseconds.
  const std::int64_t start = s.now();
  s.schedule(20, [&] { log.push_back("late"); });
  s.schedule(1, [&] { log.push_back("early"); });
  TimerHandle cancelled = s.schedule(5, [&] { log.push_back("cancelled"); });
  cancelled.cancel();
  // Timers that expire together complete together: the second one's completion is already queued
  // when the first one cancels it, and still must not run.
  TimerHandle second;
  s.schedule(10, [&] {
    log.push_back("first");
    second.cancel();
  });
  second = s.schedule(10, [&] { log.push_back("second"); });
  loop.run();
  EXPECT_EQ(log, (std::vector<std::string>{"early", "first", "late"}));
  EXPECT_GE(s.now(), start + 20);
  EXPECT_FALSE(cancelled.pending());
}

TEST(AsioScheduler, ThrottleOnTheLoopDeliversTheLatestArguments) {
  asio::io_context loop;
  AsioScheduler s(loop.get_executor());
  std::vector<int> runs;
  auto throttled = throttle(s, [&](int n) { runs.push_back(n); }, 20);
  for (int i = 0; i < 5; ++i) throttled(i);
  loop.run();
  EXPECT_EQ(runs, (std::vector<int>{0, 4}));
}

TEST(Wait, CompletesOnTheLoopAfterTheDelay) {
  asio::io_context loop;
  std::vector<std::string> log;
  AsioScheduler clock(loop.get_executor());
  const std::int64_t start = clock.now();
  asio::co_spawn(loop, [&]() -> Task<void> {
    co_await wait(15);
    log.push_back("waited");
  }, asio::detached);
  asio::co_spawn(loop, [&]() -> Task<void> {
    co_await wait(0);
    log.push_back("zero");
  }, asio::detached);
  loop.run();
  EXPECT_EQ(log, (std::vector<std::string>{"zero", "waited"}));
  EXPECT_GE(clock.now() - start, 15);
  runSync(wait(-5));  // a negative delay completes at once
}

TEST(Wait, OnAManualSchedulerResumesWhenTimeIsAdvanced) {
  asio::io_context loop;
  ManualScheduler s;
  std::vector<std::string> log;
  asio::co_spawn(loop, [&]() -> Task<void> {
    co_await wait(s, 500);
    log.push_back("after 500 at " + std::to_string(s.now()));
    co_await wait(s, 100);
    log.push_back("after 100 more at " + std::to_string(s.now()));
  }, asio::detached);
  loop.poll();
  EXPECT_TRUE(log.empty());
  s.advance(499);
  loop.poll();
  EXPECT_TRUE(log.empty());
  s.advance(1);
  loop.poll();
  EXPECT_EQ(log, (std::vector<std::string>{"after 500 at 500"}));
  s.advance(100);
  loop.poll();
  EXPECT_EQ(log.back(), "after 100 more at 600");
}

}  // namespace
}  // namespace qv
