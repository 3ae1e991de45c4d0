// The JSON import formats from outside: Bitwarden exports, the earlier product's backup containers and
// this client's encrypted exports. Every failure must be a coded one; key derivation is only tried when
// a container asks for few iterations, so that the fuzzer spends its time on parsing.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "quorvane/containers/container.hpp"
#include "quorvane/encoding/error.hpp"
#include "quorvane/encoding/json.hpp"
#include "quorvane/exchange/import.hpp"

namespace {

constexpr std::int64_t kMaxIterations = 1000;

void bitwarden(std::string_view text) {
  try {
    (void)qv::asBitwarden(text, "export.json");
  } catch (const qv::Err& e) {
    if (!e.is(qv::ErrorCode::INVALID_BITWARDEN)) std::abort();
  }
}

void legacy(std::string_view text) {
  qv::Json value;
  try {
    value = qv::unmarshal(text);
  } catch (const qv::Err&) {
    return;
  }
  const bool valid = qv::validateLegacyContainer(value);
  try {
    qv::PBES2Container container = qv::parseLegacyContainer(value);
    if (!valid) std::abort();
    if (container.keyParams.iterations > kMaxIterations) return;
  } catch (const qv::Err& e) {
    if (valid || !e.is(qv::ErrorCode::ENCODING_ERROR)) std::abort();
    return;
  }
  try {
    (void)qv::asVendrelLegacy(text, "pw");
  } catch (const qv::Err&) {
  }
}

void encrypted(std::string_view text) {
  try {
    qv::PBES2Container container = qv::fromJSON<qv::PBES2Container>(text);
    if (container.keyParams.iterations > kMaxIterations) return;
  } catch (const qv::Err&) {
    return;
  }
  try {
    (void)qv::asPBES2Container(text, "pw");
  } catch (const qv::Err&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 3) {
    case 0: bitwarden(text); break;
    case 1: legacy(text); break;
    default: encrypted(text); break;
  }
  return 0;
}
