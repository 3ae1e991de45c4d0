// Base64, base32, hexadecimal, UTF-8 and version texts from outside never crash or read out of bounds.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "quorvane/encoding/encoding.hpp"
#include "quorvane/encoding/error.hpp"
#include "quorvane/encoding/migrations.hpp"
#include "quorvane/encoding/timestamp.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  qv::Bytes b = qv::base64ToBytes(text);
  // Whatever decodes re-encodes to a text that decodes to the same bytes.
  if (qv::base64ToBytes(qv::bytesToBase64(b)) != b) std::abort();
  (void)qv::bytesToBase64(qv::BytesView(data, size), false);
  try {
    qv::Bytes b32 = qv::base32ToBytes(text);
    if (qv::base32ToBytes(qv::bytesToBase32(b32)) != b32) std::abort();
  } catch (const qv::Err&) {
  }
  (void)qv::hexToBytes(text);
  (void)qv::parseHex(text);
  std::string s = qv::bytesToString(qv::BytesView(data, size));
  if (!qv::isValidUtf8(s)) std::abort();
  (void)qv::compareVersions(text, "4.0.0");
  (void)qv::Timestamp::parse(text).toISOString();
  try {
    (void)qv::bytesToNum(qv::BytesView(data, size));
  } catch (const qv::Err&) {
  }
  return 0;
}
