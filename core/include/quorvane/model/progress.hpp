#pragma once
// Progress of one long transfer (an attachment upload or download): byte counts with notifications,
// the failure if there is one, and a completion that can be awaited.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "quorvane/async/async.hpp"
#include "quorvane/encoding/error.hpp"
#include "quorvane/encoding/event_emitter.hpp"

namespace qv {

/// Transferred and total bytes.
struct ProgressCounts {
  /// Bytes transferred so far.
  std::uint64_t loaded = 0;
  /// Bytes to transfer in all.
  std::uint64_t total = 0;

  friend bool operator==(const ProgressCounts&, const ProgressCounts&) = default;
};

/// Progress of one transfer. Events: "upload-progress" / "download-progress" (detail {loaded, total})
/// followed by "progress" (the sum of both) on every change; "error" (detail {error: {code, message}})
/// when the transfer fails. Use it from the App event loop only.
class RequestProgress : public EventEmitter {
 public:
  RequestProgress();
  RequestProgress(const RequestProgress&) = delete;
  RequestProgress& operator=(const RequestProgress&) = delete;
  /// Wakes anyone still awaiting `completed`, who then sees the transfer as failed.
  ~RequestProgress();

  /// Upload counts so far.
  [[nodiscard]] const ProgressCounts& uploadProgress() const noexcept { return upload_; }
  /// Sets the upload counts; emits "upload-progress" then "progress".
  void setUploadProgress(ProgressCounts counts);
  /// Download counts so far.
  [[nodiscard]] const ProgressCounts& downloadProgress() const noexcept { return download_; }
  /// Sets the download counts; emits "download-progress" then "progress".
  void setDownloadProgress(ProgressCounts counts);
  /// Upload and download counts added member by member.
  [[nodiscard]] ProgressCounts progress() const noexcept;

  /// The failure, once the transfer has failed.
  [[nodiscard]] const std::optional<Err>& error() const noexcept;
  /// Records the failure: emits "error", resets the download then the upload counts (with their
  /// events) and fails `completed`. Ignored once the transfer has completed or failed.
  void setError(Err error);
  /// Marks the transfer done and fulfils `completed`. Ignored once it has completed or failed.
  void complete();
  /// True once the transfer has completed or failed.
  [[nodiscard]] bool finished() const noexcept;
  /// Finishes when the transfer completes; fails with the error when it fails.
  [[nodiscard]] Task<void> completed();

 private:
  struct State;
  void finish();

  ProgressCounts upload_;
  ProgressCounts download_;
  std::shared_ptr<State> state_;
};

}  // namespace qv
