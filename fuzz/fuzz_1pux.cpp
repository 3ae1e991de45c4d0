// 1pux archives from outside: any bytes either read into items or fail with INVALID_1PUX.
#include <cstdint>
#include <cstdlib>

#include "quorvane/encoding/error.hpp"
#include "quorvane/exchange/import.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    (void)qv::as1Pux(qv::BytesView(data, size));
  } catch (const qv::Err& e) {
    if (!e.is(qv::ErrorCode::INVALID_1PUX)) std::abort();
  }
  return 0;
}
