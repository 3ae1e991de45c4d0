// DER keys and ciphertexts from outside: every provider operation fails cleanly on them.
#include <cstdint>
#include <string_view>

#include "quorvane/crypto/crypto.hpp"
#include "quorvane/encoding/error.hpp"

// The first byte modulo 6 picks a provider call, and the rest goes in as the key in the RSA cases
// or as the ciphertext in the AES cases; a qv::Err is the accepted failure, while an exception of
// another type escapes and ends the run.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  auto& provider = qv::getCryptoProvider();
  qv::BytesView input(data + 1, size - 1);
  qv::Bytes small = {1, 2, 3, 4};
  try {
    switch (data[0] % 6) {
      case 0: (void)provider.encrypt(input, small, qv::RSAEncryptionParams()); break;
      case 1: (void)provider.decrypt(input, small, qv::RSAEncryptionParams()); break;
      case 2: (void)provider.verify(input, small, small, qv::RSASigningParams()); break;
      case 3: (void)provider.sign(input, small, qv::RSASigningParams()); break;
      case 4: {
        qv::AESEncryptionParams p;
        p.iv = qv::Bytes(16, 7);
        (void)provider.decrypt(qv::Bytes(32, 1), input, p);
        break;
      }
      default: {
        qv::AESEncryptionParams p;
        p.algorithm = "AES-CCM";
        p.tagSize = 64;
        // The IV copies at most the first 16 input bytes, so a 5-byte input gives a 5-byte IV; the
        // same bytes also serve as the ciphertext.
        p.iv = qv::Bytes(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(input.size(), 16)));
        (void)provider.decrypt(qv::Bytes(32, 1), input, p);
        break;
      }
    }
  } catch (const qv::Err&) {
  }
  return 0;
}
