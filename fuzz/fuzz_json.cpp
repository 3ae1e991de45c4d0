// JSON text from outside: parsing never crashes, and whatever parses writes a fixed point.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "quorvane/encoding/error.hpp"
#include "quorvane/encoding/json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    qv::Json value = qv::unmarshal(text);
    std::string once = qv::marshal(value);
    std::string twice = qv::marshal(qv::unmarshal(once));
    if (once != twice) std::abort();
  } catch (const qv::Err&) {
  }
  return 0;
}
