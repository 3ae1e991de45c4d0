#pragma once
// A result that several coroutines on one event loop can wait for: resolved or failed once, then every
// waiter (present and future) gets it.

#include "quorvane/async/async.hpp"  // first: it prepares the asio coroutine headers

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <variant>

namespace qv {

/// A once-settled result of type T (use `std::monostate` for none). Use it from its executor only.
template <class T>
class Completion {
 public:
  explicit Completion(boost::asio::any_io_executor executor)
      : timer_(std::move(executor), std::chrono::steady_clock::time_point::max()) {}

  /// True once resolved or failed.
  [[nodiscard]] bool settled() const noexcept { return value_.has_value() || error_ != nullptr; }
  /// Settles with a value and wakes every waiter; ignored once settled.
  void resolve(T value) {
    if (settled()) return;
    value_ = std::move(value);
    timer_.cancel();
  }
  /// Settles with a failure and wakes every waiter; ignored once settled.
  void reject(std::exception_ptr error) {
    if (settled()) return;
    error_ = error ? error : std::make_exception_ptr(std::runtime_error("failed"));
    timer_.cancel();
  }
  /// The value once settled (a copy), or the failure.
  [[nodiscard]] Task<T> wait() {
    while (!settled()) {
      boost::system::error_code ec;
      co_await timer_.async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, ec));
    }
    if (error_) std::rethrow_exception(error_);
    co_return *value_;
  }

 private:
  boost::asio::steady_timer timer_;
  std::optional<T> value_;
  std::exception_ptr error_;
};

/// Waits for a shared completion, keeping it alive while waiting.
template <class T>
[[nodiscard]] Task<T> waitFor(std::shared_ptr<Completion<T>> completion) {
  co_return co_await completion->wait();
}

}  // namespace qv
