/*
 * Tests how a request reports its progress and how waiters learn of its end. Setters update the
 * counts and send events, while completed() lets a coroutine wait until complete() or setError()
 * is called, or the object is destroyed.
 */
#include "quorvane/model/progress.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorvane/async/async.hpp"
#include "quorvane/encoding/json.hpp"

namespace qv {
namespace {


TEST(RequestProgress, CountsAndEvents) {
  RequestProgress p;
  std::vector<std::string> log;
  for (const char* type : {"upload-progress", "download-progress", "progress"})
    p.addEventListener(type, [&log, type](const Event& e) { log.push_back(std::string(type) + " " + marshal(e.detail)); });
  p.setUploadProgress({10, 100});
  p.setDownloadProgress({5, 50});
  // Both directions are added up: 10 + 5 loaded of 100 + 50. Each setter sends its own event first
  // and then the new sum.
  EXPECT_EQ(p.progress(), (ProgressCounts{15, 150}));
  EXPECT_EQ(log, (std::vector<std::string>{
                     R"(upload-progress {"loaded":10,"total":100})", R"(progress {"loaded":10,"total":100})",
                     R"(download-progress {"loaded":5,"total":50})", R"(progress {"loaded":15,"total":150})"}));
}

TEST(RequestProgress, CompletionAndFailure) {
  {
    RequestProgress p;
    asio::io_context ctx;
    bool done = false;
    asio::co_spawn(ctx, p.completed(), [&](std::exception_ptr e) { done = !e; });
    // poll() runs the waiter up to its suspension without blocking, where run() would wait for an
    // end that has not come yet.
    ctx.poll();
    EXPECT_FALSE(done);
    p.complete();
    ctx.run();
    EXPECT_TRUE(done);
    // Completion is remembered, so a wait that starts afterwards returns without error.
    EXPECT_NO_THROW(runSync(p.completed()));
  }
  {
    RequestProgress p;
    p.setUploadProgress({3, 9});
    std::vector<std::string> log;
    for (const char* type : {"error", "upload-progress", "download-progress"})
      p.addEventListener(type, [&log, type](const Event&) { log.emplace_back(type); });
    asio::io_context ctx;
    std::exception_ptr failure;
    asio::co_spawn(ctx, p.completed(), [&](std::exception_ptr e) { failure = e; });
    ctx.poll();
    p.setError(Err(ErrorCode::FAILED_CONNECTION, "offline"));
    ctx.run();
    ASSERT_TRUE(failure);
    try {
      std::rethrow_exception(failure);
    } catch (const Err& e) {
      EXPECT_TRUE(e.is(ErrorCode::FAILED_CONNECTION));
    }
    // The error event comes first, then one event for each direction as its counts go back to
    // zero.
    EXPECT_EQ(log, (std::vector<std::string>{"error", "download-progress", "upload-progress"}));
    EXPECT_EQ(p.progress(), (ProgressCounts{0, 0}));
    ASSERT_TRUE(p.error().has_value());
    p.complete();  // too late: stays failed
    EXPECT_THROW(runSync(p.completed()), Err);
  }
}

TEST(RequestProgress, WaitersSurviveTheProgressObject) {
  asio::io_context ctx;
  std::exception_ptr failure;
  {
    // The object dies while the coroutine is still suspended. The waiter must end with an
    // exception, otherwise run() below would never return.
    RequestProgress p;
    asio::co_spawn(ctx, p.completed(), [&](std::exception_ptr e) { failure = e; });
    ctx.poll();
  }
  ctx.run();
  EXPECT_TRUE(failure);
}

}  // namespace
}  // namespace qv
