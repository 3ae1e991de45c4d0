#pragma once
// Files dropped on the window. The shell takes every drop (so that the page never navigates to a file) and
// keeps the local paths here; the page learns only their names and count, and asks the bridge to attach
// them, which reads them natively. Paths never reach the page.

#include <filesystem>
#include <mutex>
#include <vector>

namespace qv::desktop {

class DroppedFiles {
 public:
  /// The window's store (written on the GTK thread, read on the App thread).
  static DroppedFiles& instance();
  /// Replaces the held files with the latest drop.
  void set(std::vector<std::filesystem::path> files);
  /// The held files; the store is empty afterwards (each drop is attached at most once).
  [[nodiscard]] std::vector<std::filesystem::path> take();

 private:
  std::mutex mutex_;
  std::vector<std::filesystem::path> files_;
};

}  // namespace qv::desktop
