/*
 * Tracks the upload and download counts of one transfer, announces changes as events and lets
 * coroutines wait for its end. A transfer ends once, through complete, setError or destruction,
 * and all three go through finish, which wakes the waiters. The outcome sits in a shared state:
 * finished with no error means success.
 */
#include "quorvane/model/progress.hpp"

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>

namespace qv {

// Shared with waiting coroutines, so that they can resume safely after the progress object is gone.
struct RequestProgress::State {
  bool finished = false;
  std::optional<Err> error;
  // Weak, because each timer belongs to the coroutine waiting on it; finish skips the entries of
  // coroutines that are already gone.
  std::vector<std::weak_ptr<asio::steady_timer>> waiters;
};

namespace {

Json countsJson(const ProgressCounts& c) {
  JsonObject o;
  o.append("loaded", Json(static_cast<double>(c.loaded)));
  o.append("total", Json(static_cast<double>(c.total)));
  return Json(std::move(o));
}

}  // namespace

RequestProgress::RequestProgress() : state_(std::make_shared<State>()) {}

const std::optional<Err>& RequestProgress::error() const noexcept { return state_->error; }

bool RequestProgress::finished() const noexcept { return state_->finished; }

RequestProgress::~RequestProgress() {
  if (!state_->finished) {
    // Set before finish, so that woken waiters find the error. No event is dispatched here, unlike
    // in setError.
    state_->error = Err(ErrorCode::UNKNOWN_ERROR, "The transfer was abandoned.");
    finish();
  }
}

void RequestProgress::setUploadProgress(ProgressCounts counts) {
  upload_ = counts;
  dispatch("upload-progress", countsJson(upload_));
  dispatch("progress", countsJson(progress()));
}

void RequestProgress::setDownloadProgress(ProgressCounts counts) {
  download_ = counts;
  dispatch("download-progress", countsJson(download_));
  dispatch("progress", countsJson(progress()));
}

// Adds both directions: upload 30 of 100 and download 0 of 50 give 30 of 150.
ProgressCounts RequestProgress::progress() const noexcept {
  return {upload_.loaded + download_.loaded, upload_.total + download_.total};
}

// Later calls are ignored, so the first outcome stands. Listeners get the error event, then zeroed
// counts, and only then are waiters released.
void RequestProgress::setError(Err error) {
  if (state_->finished) return;
  state_->error = error;
  JsonObject detail;
  detail.append("error", error.toRaw());
  dispatch("error", Json(std::move(detail)));
  setDownloadProgress({});
  setUploadProgress({});
  finish();
}

void RequestProgress::complete() {
  if (state_->finished) return;
  finish();
}

void RequestProgress::finish() {
  state_->finished = true;
  // Moved out first, so the shared list is no longer in use while timers are cancelled.
  auto waiters = std::move(state_->waiters);
  for (auto& w : waiters)
    if (auto timer = w.lock()) timer->cancel();
}

Task<void> RequestProgress::completed() {
  std::shared_ptr<State> state = state_;
  if (!state->finished) {
    auto executor = co_await asio::this_coro::executor;
    // This expiry is never reached in practice; only the cancel in finish ends the wait.
    auto timer = std::make_shared<asio::steady_timer>(executor, asio::steady_timer::time_point::max());
    state->waiters.push_back(timer);
    boost::system::error_code ec;
    // Cancelling completes the wait with an error code, which is collected here instead of thrown.
    // The real outcome is read from the state afterwards.
    auto token = asio::redirect_error(asio::use_awaitable, ec);
    co_await timer->async_wait(token);
  }
  if (state->error) throw *state->error;
}

}  // namespace qv
