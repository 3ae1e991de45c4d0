#pragma once
// Large buffers that are filled once and thrown away (texts and ciphertexts of whole vaults) cost a page
// fault per 4 KiB page on first touch; asking for transparent huge pages cuts that by 512.

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

namespace qv::detail {

/// Buffers from this size on are worth the advice.
inline constexpr std::size_t kHugePageAdviceFrom = std::size_t{4} << 20;

/// Advises the kernel to back the whole 2 MiB pages inside [data, data + size) with huge pages. Only a
/// hint: nothing changes for memory that is already touched, or where the kernel declines.
inline void adviseHugePages(void* data, std::size_t size) noexcept {
#ifdef MADV_HUGEPAGE
  constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
  if (data == nullptr || size < kHugePageAdviceFrom) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + kHuge - 1) & ~(kHuge - 1);
  const std::uintptr_t last = (begin + size) & ~(kHuge - 1);
  if (last > first) (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)data;
  (void)size;
#endif
}

}  // namespace qv::detail
