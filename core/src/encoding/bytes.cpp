/*
 * Keeps secret bytes in a buffer that is zeroed before being released, and compares byte strings
 * without stopping at the first difference. Assignment and growth beyond capacity go through
 * wipe(), which also reports to an optional process-wide observer.
 */
#include "quorvane/encoding/bytes.hpp"

#include <cstring>
#include <string.h>

#include <atomic>

namespace qv {
namespace {
std::atomic<detail::WipeObserver> gWipeObserver{nullptr};
}  // namespace

void detail::setWipeObserver(WipeObserver observer) noexcept { gWipeObserver.store(observer); }

void secureWipe(void* data, std::size_t size) noexcept {
  // A plain memset could be optimised away when the memory is not read again.
  if (data != nullptr && size > 0) explicit_bzero(data, size);
}

SecretBytes SecretBytes::adopt(Bytes&& bytes) {
  SecretBytes s(BytesView(bytes.data(), bytes.size()));
  secureWipe(bytes.data(), bytes.size());
  bytes.clear();
  return s;
}

SecretBytes& SecretBytes::operator=(const SecretBytes& other) {
  if (this != &other) {
    // Vector assignment alone could free or shorten the old buffer with secret bytes still in it.
    wipe();
    data_ = other.data_;
  }
  return *this;
}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
  if (this != &other) {
    wipe();
    data_ = std::move(other.data_);
    other.data_.clear();
  }
  return *this;
}

void SecretBytes::wipe() noexcept {
  // Wipe the whole allocation, not only the live bytes, before releasing it.
  secureWipe(data_.data(), data_.capacity());
  // Runs after zeroing but before release, so the observer sees zeros.
  if (auto observer = gWipeObserver.load(); observer != nullptr && data_.capacity() > 0)
    observer(data_.data(), data_.capacity());
  data_.clear();
  data_.shrink_to_fit();
}

void SecretBytes::resize(std::size_t size) {
  if (size <= data_.capacity()) {
    // Shrinking from 32 to 20 bytes zeroes the 12 dropped ones, which stay allocated.
    if (size < data_.size()) secureWipe(data_.data() + size, data_.size() - size);
    data_.resize(size);
    return;
  }
  // Growing reallocates: copy into a fresh buffer and wipe the old one.
  std::vector<std::uint8_t> grown(size);
  if (!data_.empty()) std::memcpy(grown.data(), data_.data(), data_.size());
  wipe();
  data_ = std::move(grown);
}

bool constantTimeEqual(BytesView a, BytesView b) noexcept {
  if (a.size() != b.size()) return false;
  volatile std::uint8_t diff = 0;
  // Accumulating differences makes the loop length independent of where a mismatch lies.
  for (std::size_t i = 0; i < a.size(); ++i) diff = diff | (a[i] ^ b[i]);
  return diff == 0;
}

bool operator==(const SecretBytes& a, const SecretBytes& b) noexcept { return constantTimeEqual(a.view(), b.view()); }

}  // namespace qv
