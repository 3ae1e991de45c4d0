#pragma once
// Helpers of the App sources: running coroutines side by side on the App loop.

#include "quorvane/async/async.hpp"  // first: it prepares the asio coroutine headers

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "quorvane/async/completion.hpp"
#include "quorvane/encoding/bytes.hpp"

namespace qv::detail {

/// Starts a task on the executor at once; its outcome settles the returned completion.
inline std::shared_ptr<Completion<std::monostate>> start(boost::asio::any_io_executor executor,
                                                         Task<void> task) {
  auto done = std::make_shared<Completion<std::monostate>>(executor);
  boost::asio::co_spawn(executor, std::move(task), [done](std::exception_ptr failure) {
    if (failure)
      done->reject(failure);
    else
      done->resolve(std::monostate{});
  });
  return done;
}

/// Runs the tasks side by side and waits for all of them; the first failure (in the given order) is
/// passed on once every task has ended.
inline Task<void> all(boost::asio::any_io_executor executor, std::vector<Task<void>> tasks) {
  std::vector<std::shared_ptr<Completion<std::monostate>>> started;
  started.reserve(tasks.size());
  for (auto& task : tasks) started.push_back(start(executor, std::move(task)));
  std::exception_ptr first;
  for (auto& done : started) {
    try {
      co_await done->wait();
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
  if (first) std::rethrow_exception(first);
}

/// Overwrites a text (a master password the operation took a copy of) when the scope ends, on every
/// way out, a coroutine's included.
class WipeOnExit {
 public:
  explicit WipeOnExit(std::string& text) noexcept : text_(text) {}
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;
  ~WipeOnExit() { secureWipe(text_.data(), text_.size()); }

 private:
  std::string& text_;
};

/// How often a change refused as outdated is applied afresh to the current copy before the refusal is
/// reported.
inline constexpr int kMaxRevisionRetries = 5;

/// Waits before the retry after `attempt` refusals (0, 1, ...): 100 ms, doubling each time, plus up to
/// half of that at random, so that devices racing for the same record do not keep colliding.
inline Task<void> backoff(boost::asio::any_io_executor executor, int attempt) {
  const std::int64_t base = std::int64_t{100} << std::min(attempt, 6);
  const std::int64_t jitter =
      static_cast<std::int64_t>(std::random_device{}() % static_cast<unsigned>(base / 2 + 1));
  boost::asio::steady_timer timer(executor, std::chrono::milliseconds(base + jitter));
  boost::system::error_code ec;
  co_await timer.async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, ec));
}

}  // namespace qv::detail
