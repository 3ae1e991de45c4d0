#pragma once
// Work that must run on the GTK main thread, awaited from the App loop.

#include <exception>
#include <functional>
#include <memory>
#include <variant>

#include "quorvane/async/completion.hpp"

namespace qv::desktop {

/// Hands a function to the GTK main thread (safe from any thread).
void runOnMainThread(std::function<void()> fn);

/// Starts `start` on the GTK main thread and waits, on the App loop, until it calls its `finish` with a
/// value or a failure (at once or later, exactly once).
template <class T>
Task<T> onMainThread(boost::asio::any_io_executor executor,
                     std::function<void(std::function<void(std::variant<T, std::exception_ptr>)>)> start) {
  auto done = std::make_shared<Completion<T>>(executor);
  runOnMainThread([executor, done, start = std::move(start)] {
    auto finish = [executor, done](std::variant<T, std::exception_ptr> outcome) {
      boost::asio::post(executor, [done, outcome = std::move(outcome)]() mutable {
        if (auto* failure = std::get_if<std::exception_ptr>(&outcome))
          done->reject(*failure);
        else
          done->resolve(std::move(std::get<T>(outcome)));
      });
    };
    try {
      start(finish);
    } catch (...) {
      finish(std::current_exception());
    }
  });
  co_return co_await waitFor(done);
}

}  // namespace qv::desktop
