#pragma once
// How the C library's allocator treats the large buffers of vault uploads and downloads.

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace qv {

/// Tells the allocator to keep memory it was given back instead of returning it to the system at once.
///
/// A synchronisation moves a vault through several buffers of its whole size (request text, decoded data,
/// stored text, answer). By default each buffer above a few megabytes is a fresh mapping, and every one of
/// its pages faults in zeroed on first touch and is unmapped on release: with a 20,000-item vault that
/// page traffic cost the server about half of an upload's time and the client about a third. Buffers up
/// to 32 MiB now come from the heap, and freed heap memory is kept for the next buffer (up to 1 GiB) rather
/// than trimmed. Peak memory is unchanged: a program still holds at most what it held at its busiest
/// moment. Call once at start-up, before threads start.
inline void keepLargeBuffers() noexcept {
#if defined(__GLIBC__)
  ::mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  ::mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
#endif
}

}  // namespace qv
