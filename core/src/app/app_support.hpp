#pragma once
// Helpers of the App sources: running coroutines side by side on the App loop.

#include "quorvane/async/async.hpp"  // first: it prepares the asio coroutine headers

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <exception>
#include <memory>
#include <vector>

#include "quorvane/async/completion.hpp"

namespace qv::detail {

/// Starts a task on the executor at once; its outcome settles the returned completion.
inline std::shared_ptr<Completion<std::monostate>> start(boost::asio::any_io_executor executor, Task<void> task) {
  auto done = std::make_shared<Completion<std::monostate>>(executor);
  boost::asio::co_spawn(executor, std::move(task), [done](std::exception_ptr failure) {
    if (failure) done->reject(failure);
    else done->resolve(std::monostate{});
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

}  // namespace qv::detail
