/*
 * Passes dropped paths between threads through one mutex-guarded list, which set replaces whole
 * and take swaps for an empty one.
 */
#include "dropped_files.hpp"

#include <utility>

namespace qv::desktop {

DroppedFiles& DroppedFiles::instance() {
  static DroppedFiles store;
  return store;
}

void DroppedFiles::set(std::vector<std::filesystem::path> files) {
  const std::lock_guard lock(mutex_);
  files_ = std::move(files);
}

std::vector<std::filesystem::path> DroppedFiles::take() {
  const std::lock_guard lock(mutex_);
  return std::exchange(files_, {});
}

}  // namespace qv::desktop
