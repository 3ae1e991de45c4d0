/*
 * Runs callbacks after a delay, either through asio timers on the steady clock or on a clock that
 * moves only when advance() is called, and lets coroutines await such a delay. A handle and its
 * queued callback share one state, whose cancelled and finished flags decide whether the callback
 * still runs.
 */
#include "quorvane/async/timing.hpp"

#include <chrono>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>

#include "quorvane/encoding/error.hpp"

namespace qv {

void TimerHandle::cancel() {
  // A handle without state, a second cancel and a cancel after the callback has started all do
  // nothing.
  if (!state_ || state_->cancelled || state_->finished) return;
  state_->cancelled = true;
  // The flag is already set and the hook taken out before it runs, so a nested cancel() returns at
  // once.
  auto hook = std::move(state_->onCancel);
  state_->onCancel = nullptr;
  if (hook) hook();
}

bool TimerHandle::pending() const noexcept { return state_ && !state_->cancelled && !state_->finished; }

std::int64_t AsioScheduler::now() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

TimerHandle AsioScheduler::schedule(std::int64_t delay, std::function<void()> fn) {
  auto timer = std::make_shared<asio::steady_timer>(executor_, std::chrono::milliseconds(std::max<std::int64_t>(delay, 0)));
  auto state = std::make_shared<detail::TimerState>();
  // The handle only reaches the timer weakly: the pending wait alone keeps it alive.
  state->onCancel = [weak = std::weak_ptr<asio::steady_timer>(timer)] {
    if (auto t = weak.lock()) t->cancel();
  };
  timer->async_wait([timer, state, fn = std::move(fn)](const boost::system::error_code& ec) {
    // A cancelled wait may already have completed successfully and be queued: the flag decides.
    if (ec || state->cancelled) return;
    // Set before fn(), so that inside the callback pending() is false and cancel() has no effect.
    state->finished = true;
    state->onCancel = nullptr;
    fn();
  });
  return TimerHandle(std::move(state));
}

TimerHandle ManualScheduler::schedule(std::int64_t delay, std::function<void()> fn) {
  auto state = std::make_shared<detail::TimerState>();
  // Keyed by due time, then sequence number: at time 100 a delay of 50 is due at 150, and entries
  // due together run in the order they were scheduled.
  queue_.emplace(std::make_pair(now_ + std::max<std::int64_t>(delay, 0), sequence_++), Entry{state, std::move(fn)});
  return TimerHandle(std::move(state));
}

void ManualScheduler::advance(std::int64_t ms) {
  if (ms < 0) throw Failure("Manual time cannot go backwards.");
  const std::int64_t target = now_ + ms;
  while (!queue_.empty() && queue_.begin()->first.first <= target) {
    // The entry leaves the queue before its callback runs, so the callback may schedule more. What
    // falls due by the target still runs in this call: advance(100) from 0 with a callback that
    // reschedules itself every 30 runs it at 30, 60 and 90.
    auto node = queue_.extract(queue_.begin());
    now_ = std::max(now_, node.key().first);
    Entry& entry = node.mapped();
    if (entry.state->cancelled) continue;
    entry.state->finished = true;
    entry.fn();
  }
  // A callback may itself have advanced the clock past this target; time must not fall back.
  now_ = std::max(now_, target);
}

// Cancelled entries stay queued until their time comes, so they are left out of the count here.
std::size_t ManualScheduler::pendingCount() const {
  return static_cast<std::size_t>(
      std::count_if(queue_.begin(), queue_.end(), [](const auto& e) { return !e.second.state->cancelled; }));
}

Task<void> wait(std::int64_t delay) {
  asio::steady_timer timer(co_await asio::this_coro::executor,
                           std::chrono::milliseconds(std::max<std::int64_t>(delay, 0)));
  co_await timer.async_wait(asio::use_awaitable);
}

Task<void> wait(Scheduler& scheduler, std::int64_t delay) {
  co_await asio::async_initiate<decltype(asio::use_awaitable), void()>(
      [&scheduler, delay](auto handler) {
        auto executor = asio::get_associated_executor(handler);
        // std::function needs a copyable callable; the handler itself is move-only and runs once.
        auto shared = std::make_shared<decltype(handler)>(std::move(handler));
        // Posting resumes the coroutine on its own executor instead of inside the scheduler's
        // callback.
        scheduler.schedule(delay, [shared, executor] { asio::post(executor, std::move(*shared)); });
      },
      asio::use_awaitable);
}

}  // namespace qv
