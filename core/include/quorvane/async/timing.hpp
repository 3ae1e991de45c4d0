#pragma once
// Clocks and timers of the App event loop: the Scheduler interface with an asio implementation and
// a manual one for tests, and the timing helpers wait, debounce and throttle. Times and delays are
// in milliseconds.
//
// Like everything on the App loop, schedulers, handles and wrappers are used from the loop's thread
// only; callbacks run there too, never inside the call that scheduled them.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

#include "quorvane/async/async.hpp"

namespace qv {

namespace detail {
// What a timer handle shares with its scheduler.
struct TimerState {
  bool cancelled = false;
  bool finished = false;
  std::function<void()> onCancel;
};
}  // namespace detail

/// A scheduled callback. Copies refer to the same callback; dropping every copy does not cancel it.
class TimerHandle {
 public:
  /// An empty handle (no callback).
  TimerHandle() = default;
  /// A handle on a scheduler's callback (schedulers make these).
  explicit TimerHandle(std::shared_ptr<detail::TimerState> state) : state_(std::move(state)) {}
  /// Keeps the callback from running; no effect once it has started or on an empty handle.
  void cancel();
  /// True while the callback waits to run.
  [[nodiscard]] bool pending() const noexcept;

 private:
  std::shared_ptr<detail::TimerState> state_;
};

/// A clock with one-shot timers.
class Scheduler {
 public:
  virtual ~Scheduler() = default;
  /// The current time in milliseconds (only differences between two readings mean something).
  [[nodiscard]] virtual std::int64_t now() = 0;
  /// Runs `fn` once after `delay` milliseconds (a negative delay counts as 0).
  virtual TimerHandle schedule(std::int64_t delay, std::function<void()> fn) = 0;
};

/// Real time and asio timers on an executor (the App event loop). A failure thrown by a callback
/// propagates out of the loop's run().
class AsioScheduler final : public Scheduler {
 public:
  /// Timers on this executor.
  explicit AsioScheduler(asio::any_io_executor executor) : executor_(std::move(executor)) {}
  /// Milliseconds of the monotonic clock.
  [[nodiscard]] std::int64_t now() override;
  /// Starts a steady timer on the executor.
  TimerHandle schedule(std::int64_t delay, std::function<void()> fn) override;

 private:
  asio::any_io_executor executor_;
};

/// Time that moves only when told to, for tests.
class ManualScheduler final : public Scheduler {
 public:
  /// A clock that reads `start` until advanced.
  explicit ManualScheduler(std::int64_t start = 0) : now_(start) {}
  /// The manual time.
  [[nodiscard]] std::int64_t now() override { return now_; }
  /// Queues the callback for now() + delay.
  TimerHandle schedule(std::int64_t delay, std::function<void()> fn) override;
  /// Moves time forward by `ms` (0 runs what is due now), running every callback that comes due on
  /// the way in order of due time (ties in order of scheduling), each with now() at its due time;
  /// callbacks scheduled meanwhile run too when they come due within the step. Negative steps fail.
  void advance(std::int64_t ms);
  /// The number of callbacks still waiting (cancelled ones do not count).
  [[nodiscard]] std::size_t pendingCount() const;

 private:
  struct Entry {
    std::shared_ptr<detail::TimerState> state;
    std::function<void()> fn;
  };
  std::int64_t now_;
  std::uint64_t sequence_ = 0;
  std::map<std::pair<std::int64_t, std::uint64_t>, Entry> queue_;
};

/// Completes after `delay` milliseconds, on an asio timer of the awaiting coroutine's executor.
[[nodiscard]] Task<void> wait(std::int64_t delay);
/// Completes after `delay` milliseconds of the scheduler's time, resuming on the awaiting
/// coroutine's executor.
[[nodiscard]] Task<void> wait(Scheduler& scheduler, std::int64_t delay);

/// A debounced operation: every call cancels the pending run and schedules the operation with the
/// latest arguments after the delay, so it runs once the calls have stopped for the delay. Copies
/// share one state. The scheduler must outlive every copy and every pending run.
template <class... Args>
class Debounced {
  static_assert(((!std::is_lvalue_reference_v<Args> || std::is_const_v<std::remove_reference_t<Args>>) && ...),
                "arguments are kept until the delayed run: take them by value or const reference");

 public:
  /// Wraps `fn`, to run `delay` ms after the last call.
  Debounced(Scheduler& scheduler, std::function<void(Args...)> fn, std::int64_t delay)
      : state_(std::make_shared<State>(scheduler, std::move(fn), delay)) {}

  /// Schedules a run with these arguments, replacing the pending one.
  void operator()(Args... args) const {
    state_->pending.cancel();
    state_->latest.emplace(std::forward<Args>(args)...);
    const std::shared_ptr<State> state = state_;
    state_->pending = state_->scheduler.schedule(state_->delay, [state] {
      auto latest = std::move(*state->latest);
      state->latest.reset();
      std::apply(state->fn, std::move(latest));
    });
  }
  /// Drops the pending run, if any.
  void cancel() const {
    state_->pending.cancel();
    state_->latest.reset();
  }

 private:
  struct State {
    State(Scheduler& s, std::function<void(Args...)> f, std::int64_t d) : scheduler(s), fn(std::move(f)), delay(d) {}
    Scheduler& scheduler;
    std::function<void(Args...)> fn;
    std::int64_t delay;
    TimerHandle pending;
    std::optional<std::tuple<std::decay_t<Args>...>> latest;
  };
  std::shared_ptr<State> state_;
};

/// A throttled operation: the first call ever runs it at once; every later call cancels the pending
/// run and schedules one with the latest arguments for the moment when the delay will have passed
/// since the last run (at once if it already has). Runs are thus at least the delay apart and the
/// last call of a burst always leads to a run. Copies share one state. The scheduler must outlive
/// every copy and every pending run.
template <class... Args>
class Throttled {
  static_assert(((!std::is_lvalue_reference_v<Args> || std::is_const_v<std::remove_reference_t<Args>>) && ...),
                "arguments are kept until the delayed run: take them by value or const reference");

 public:
  /// Wraps `fn`, to run at most once per `delay` ms.
  Throttled(Scheduler& scheduler, std::function<void(Args...)> fn, std::int64_t delay)
      : state_(std::make_shared<State>(scheduler, std::move(fn), delay)) {}

  /// Runs now (first call ever) or schedules a run with these arguments, replacing the pending one.
  void operator()(Args... args) const {
    State& s = *state_;
    const std::int64_t now = s.scheduler.now();
    if (!s.lastRun) {
      s.lastRun = now;
      s.fn(std::forward<Args>(args)...);
      return;
    }
    s.pending.cancel();
    s.latest.emplace(std::forward<Args>(args)...);
    arm(state_, *s.lastRun + s.delay - now);
  }
  /// Drops the pending run, if any.
  void cancel() const {
    state_->pending.cancel();
    state_->latest.reset();
  }

 private:
  struct State {
    State(Scheduler& s, std::function<void(Args...)> f, std::int64_t d) : scheduler(s), fn(std::move(f)), delay(d) {}
    Scheduler& scheduler;
    std::function<void(Args...)> fn;
    std::int64_t delay;
    std::optional<std::int64_t> lastRun;
    TimerHandle pending;
    std::optional<std::tuple<std::decay_t<Args>...>> latest;
  };

  static void arm(const std::shared_ptr<State>& state, std::int64_t delay) {
    state->pending = state->scheduler.schedule(std::max<std::int64_t>(delay, 0), [state] {
      const std::int64_t now = state->scheduler.now();
      const std::int64_t due = *state->lastRun + state->delay;
      if (now < due) {
        // The delay has not passed yet (a clock that ran early): wait for the rest instead of
        // dropping the run, so that the latest arguments are never lost.
        arm(state, due - now);
        return;
      }
      state->lastRun = now;
      auto latest = std::move(*state->latest);
      state->latest.reset();
      std::apply(state->fn, std::move(latest));
    });
  }

  std::shared_ptr<State> state_;
};

/// Wraps an operation in a debounced one (see Debounced).
template <class R, class... Args>
[[nodiscard]] Debounced<Args...> debounce(Scheduler& scheduler, std::function<R(Args...)> fn, std::int64_t delay) {
  return Debounced<Args...>(scheduler, std::function<void(Args...)>(std::move(fn)), delay);
}
/// Wraps any callable with a fixed signature (a lambda, a function) in a debounced operation.
template <class F>
[[nodiscard]] auto debounce(Scheduler& scheduler, F fn, std::int64_t delay) {
  return debounce(scheduler, std::function{std::move(fn)}, delay);
}

/// Wraps an operation in a throttled one (see Throttled).
template <class R, class... Args>
[[nodiscard]] Throttled<Args...> throttle(Scheduler& scheduler, std::function<R(Args...)> fn, std::int64_t delay) {
  return Throttled<Args...>(scheduler, std::function<void(Args...)>(std::move(fn)), delay);
}
/// Wraps any callable with a fixed signature (a lambda, a function) in a throttled operation.
template <class F>
[[nodiscard]] auto throttle(Scheduler& scheduler, F fn, std::int64_t delay) {
  return throttle(scheduler, std::function{std::move(fn)}, delay);
}

}  // namespace qv
