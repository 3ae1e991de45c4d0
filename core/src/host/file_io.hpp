#pragma once
// Whole-buffer reads and writes on a file descriptor, through interrupted and partial calls.

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace qv::detail {

/// Writes all `size` bytes; 0, or the errno of the failing call.
inline int writeAll(int fd, const void* data, std::size_t size) noexcept {
  const auto* bytes = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

/// Reads up to `size` bytes, stopping early only at the end of the file; `done` tells how many came.
/// 0, or the errno of the failing call.
inline int readAll(int fd, void* out, std::size_t size, std::size_t& done) noexcept {
  auto* bytes = static_cast<char*>(out);
  done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace qv::detail
