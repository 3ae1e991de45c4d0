/*
 * Cuts 16-byte slices from a per-thread block of random bytes and formats each as a UUID, so that
 * threads share no state beyond the one-time registration of the fork handler.
 */
#include "log_ids.hpp"

#include <pthread.h>

#include <cstdint>
#include <mutex>
#include <span>

#include "quorvane/crypto/crypto.hpp"
#include "quorvane/crypto/util.hpp"
#include "quorvane/encoding/error.hpp"

namespace qv::server {
namespace {

constexpr std::size_t kSupply = 4096;

struct Supply {
  Bytes bytes;
  // Starts as fully used, so a thread's first call draws a block.
  std::size_t used = kSupply;
};

thread_local Supply supply;

// A forked child would repeat its parent's identifiers; its only thread starts with an empty supply.
void forgetSupplyInChild() { supply.used = kSupply; }

}  // namespace

std::string logId() {
  static std::once_flag registered;
  std::call_once(registered, [] { pthread_atfork(nullptr, nullptr, forgetSupplyInChild); });
  // One block serves 4096 / 16 = 256 identifiers; at used = 4096 the sum is 4112 and a new block
  // is drawn.
  if (supply.used + 16 > kSupply) {
    supply.bytes = getCryptoProvider().randomBytes(kSupply);
    if (supply.bytes.size() != kSupply) throw Failure("The random generator returned fewer bytes than asked for.");
    supply.used = 0;
  }
  const std::span<const std::uint8_t, 16> bytes(supply.bytes.data() + supply.used, 16);
  supply.used += 16;
  return uuidFromBytes(bytes);
}

}  // namespace qv::server
