// otpauth:// addresses and base32 secrets from outside never crash, and what is accepted is usable.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "quorvane/encoding/encoding.hpp"
#include "quorvane/encoding/error.hpp"
#include "quorvane/tools/otp.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  // A secret that parseURL accepts decodes to at least one byte and is valid UTF-8.
  try {
    const std::string secret = qv::parseURL(text);
    if (!qv::isValidUtf8(secret) || qv::decodeSecret(secret).empty()) std::abort();
  } catch (const qv::Err&) {
  } catch (const qv::Failure&) {
  }

  // A decodable secret gives six-digit codes that validate.
  try {
    const qv::SecretBytes secret = qv::decodeSecret(text.substr(0, 64));
    if (!secret.empty()) {
      const std::string code = qv::hotp(secret, 1);
      if (code.size() != 6 || !qv::validateHotp(secret, code, 1)) std::abort();
    }
  } catch (const qv::Err&) {
  }

  // Any account and issuer survive an address round trip: the secret comes back unchanged.
  const std::size_t half = text.size() / 2;
  qv::OtpUrlParams params;
  params.secret = "JBSWY3DPEHPK3PXP";
  params.account = std::string(text.substr(0, half));
  params.issuer = std::string(text.substr(half));
  if (qv::parseURL(qv::generateURL(params)) != params.secret) std::abort();
  return 0;
}
