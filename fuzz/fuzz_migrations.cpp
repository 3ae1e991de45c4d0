// Version migrations over arbitrary raw objects of the kinds that have steps.
#include <cstdint>
#include <string_view>

#include "quorvane/encoding/error.hpp"
#include "quorvane/encoding/json.hpp"
#include "quorvane/encoding/migrations.hpp"

// The first byte picks the kind and the rest is parsed as JSON, which is upgraded, taken down to
// 3.0.14 and upgraded again, so the last step works on what the downgrade left.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const char* kinds[] = {"account", "org", "orgmember", "vault", "all"};
  const char* kind = kinds[data[0] % 5];
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    qv::Json raw = qv::unmarshal(text);
    qv::upgrade(kind, raw);
    qv::downgrade(kind, raw, "3.0.14");
    qv::upgrade(kind, raw);
  } catch (const qv::Err&) {
  }
  return 0;
}
