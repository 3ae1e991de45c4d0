#pragma once
// Coroutines on the App event loop and CPU-heavy work off it.

#include <utility>  // before asio: Boost 1.74's coroutine headers need std::exchange

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/associated_executor.hpp>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

namespace qv {

namespace asio = boost::asio;

/// An operation on the event loop that completes with a T.
template <class T>
using Task = asio::awaitable<T>;

/// The small pool of threads that runs CPU-heavy work (key derivation, RSA key generation, bulk AES).
[[nodiscard]] asio::thread_pool& workerPool();

namespace detail {
/// True while `runInline` runs a task on this thread: `offload` then does its work right where it is.
inline thread_local bool offloadInline = false;
}  // namespace detail

/// Runs `fn` on the worker pool and resumes the awaiting coroutine on its own executor with the result
/// (or the failure `fn` threw). `fn` must own everything it touches. With GCC 12, name the function object
/// before awaiting (`auto work = ...; co_await offload(std::move(work));`): a non-trivial temporary inside a
/// co_await expression is destroyed twice.
template <class F>
auto offload(F fn) -> Task<std::invoke_result_t<F&>> {
  using R = std::invoke_result_t<F&>;
  if (detail::offloadInline) {
    if constexpr (std::is_void_v<R>) {
      fn();
      co_return;
    } else {
      co_return fn();
    }
  }
  if constexpr (std::is_void_v<R>) {
    // The initiation is a named local: GCC 12 mishandles non-trivial temporaries inside a co_await expression.
    auto initiation = [fn = std::move(fn)](auto handler) mutable {
          auto ex = asio::get_associated_executor(handler);
          asio::post(workerPool(), [fn = std::move(fn), handler = std::move(handler), ex]() mutable {
            std::exception_ptr e;
            try {
              fn();
            } catch (...) {
              e = std::current_exception();
            }
            asio::post(ex, [handler = std::move(handler), e]() mutable { handler(e); });
          });
        };
    co_await asio::async_initiate<decltype(asio::use_awaitable), void(std::exception_ptr)>(std::move(initiation),
                                                                                         asio::use_awaitable);
  } else {
    auto initiation = [fn = std::move(fn)](auto handler) mutable {
          auto ex = asio::get_associated_executor(handler);
          asio::post(workerPool(), [fn = std::move(fn), handler = std::move(handler), ex]() mutable {
            std::exception_ptr e;
            std::optional<R> r;
            try {
              r.emplace(fn());
            } catch (...) {
              e = std::current_exception();
            }
            asio::post(ex, [handler = std::move(handler), e, r = std::move(r)]() mutable {
              handler(e, std::move(r));
            });
          });
        };
    auto result = co_await asio::async_initiate<decltype(asio::use_awaitable),
                                                void(std::exception_ptr, std::optional<R>)>(std::move(initiation),
                                                                                           asio::use_awaitable);
    co_return std::move(*result);
  }
}

/// Runs a task to completion on a private io_context and returns its result (tests and tools).
template <class T>
T runSync(Task<T> task) {
  asio::io_context ctx;
  std::exception_ptr error;
  std::optional<T> result;
  asio::co_spawn(ctx, std::move(task), [&](std::exception_ptr e, T value) {
    error = e;
    if (!e) result.emplace(std::move(value));
  });
  ctx.run();
  if (error) std::rethrow_exception(error);
  return std::move(*result);
}

inline void runSync(Task<void> task) {
  asio::io_context ctx;
  std::exception_ptr error;
  asio::co_spawn(ctx, std::move(task), [&](std::exception_ptr e) { error = e; });
  ctx.run();
  if (error) std::rethrow_exception(error);
}

/// Runs a task to completion on the calling thread, doing the work it offloads right there instead of
/// on the worker pool. The synchronous form of an operation is its awaitable form run this way, so the
/// two share one body. The task must not wait for anything but offloaded work.
template <class T>
T runInline(Task<T> task) {
  struct Scope {
    bool outer = detail::offloadInline;
    Scope() { detail::offloadInline = true; }
    ~Scope() { detail::offloadInline = outer; }
  } scope;
  return runSync(std::move(task));
}

}  // namespace qv
