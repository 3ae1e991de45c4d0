#include "log_ids.hpp"

#include <pthread.h>

#include <array>
#include <cstdint>
#include <mutex>

#include "quorvane/crypto.hpp"
#include "quorvane/error.hpp"

namespace qv::server {
namespace {

constexpr std::size_t kSupply = 4096;
constexpr char kHex[] = "0123456789abcdef";

struct Supply {
  Bytes bytes;
  std::size_t used = kSupply;
};

thread_local Supply supply;

// A forked child would repeat its parent's identifiers; its only thread starts with an empty supply.
void forgetSupplyInChild() { supply.used = kSupply; }

}  // namespace

std::string logId() {
  static std::once_flag registered;
  std::call_once(registered, [] { pthread_atfork(nullptr, nullptr, forgetSupplyInChild); });
  if (supply.used + 16 > kSupply) {
    supply.bytes = getCryptoProvider().randomBytes(kSupply);
    if (supply.bytes.size() != kSupply) throw Failure("The random generator returned fewer bytes than asked for.");
    supply.used = 0;
  }
  std::array<std::uint8_t, 16> b{};
  for (std::size_t i = 0; i < 16; ++i) b[i] = supply.bytes[supply.used + i];
  supply.used += 16;
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(kHex[b[i] >> 4]);
    out.push_back(kHex[b[i] & 0x0F]);
  }
  return out;
}

}  // namespace qv::server
