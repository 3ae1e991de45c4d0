// Raw objects of every record kind from outside: reading fails cleanly or gives a record that writes a
// raw form which reads back to the same text.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "quorvane/containers/container.hpp"
#include "quorvane/containers/key_store.hpp"
#include "quorvane/containers/srp.hpp"
#include "quorvane/crypto/crypto_params.hpp"
#include "quorvane/encoding/error.hpp"

#include "fuzz_support.hpp"

namespace {

using qv::fuzz::roundTrip;


}  // namespace

// The first byte modulo 16 chooses a record type and the remaining bytes are its JSON text.
// roundTrip reads the text, writes the record, reads that back into a fresh record and aborts if
// the second writing differs. Text that cannot be read is simply passed over.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  // The case numbers are part of the format of kept inputs: renumbering them would make a seed
  // that starts with byte 10 exercise another type than PBES2Container.
  switch (data[0] % 16) {
    case 0: roundTrip<qv::AESKeyParams>(text); break;
    case 1: roundTrip<qv::HMACKeyParams>(text); break;
    case 2: roundTrip<qv::RSAKeyParams>(text); break;
    case 3: roundTrip<qv::PBKDF2Params>(text); break;
    case 4: roundTrip<qv::AESEncryptionParams>(text); break;
    case 5: roundTrip<qv::RSAEncryptionParams>(text); break;
    case 6: roundTrip<qv::RSASigningParams>(text); break;
    case 7: roundTrip<qv::HMACParams>(text); break;
    case 8: roundTrip<qv::HashParams>(text); break;
    case 9: roundTrip<qv::SimpleContainer>(text); break;
    case 10: roundTrip<qv::PBES2Container>(text); break;
    case 11: roundTrip<qv::SharedContainer>(text); break;
    case 12: roundTrip<qv::Accessor>(text); break;
    case 13: roundTrip<qv::SRPSession>(text); break;
    case 14: roundTrip<qv::KeyStoreEntry>(text); break;
    default: roundTrip<qv::StoredMasterKey>(text); break;
  }
  return 0;
}
