// Vault items, fields, collections and attachment records from outside (imports, server copies,
// stored vaults): reading fails cleanly or gives a record whose raw form reads back to the same text.
// Type guessing takes any text.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "quorvane/encoding/error.hpp"
#include "quorvane/model/attachment.hpp"
#include "quorvane/model/collection.hpp"
#include "quorvane/model/field.hpp"
#include "quorvane/model/item.hpp"

#include "fuzz_support.hpp"

namespace {

using qv::fuzz::roundTrip;


void guess(std::string_view text) {
  std::size_t cut = text.find('\0');
  std::string_view name = text.substr(0, cut);
  std::string_view value = cut == std::string_view::npos ? std::string_view() : text.substr(cut + 1);
  (void)qv::guessFieldType(name, value);
  (void)qv::guessFieldType(value, name);
  qv::Field field(qv::guessFieldType({}, value), std::string(name), std::string(value));
  (void)field.format(true);
  (void)field.format(false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 6) {
    case 0: roundTrip<qv::Field>(text); break;
    case 1: roundTrip<qv::VaultItem>(text); break;
    case 2: roundTrip<qv::VaultItemCollection>(text); break;
    case 3: roundTrip<qv::AttachmentInfo>(text); break;
    case 4: roundTrip<qv::Attachment>(text); break;
    default: guess(text); break;
  }
  return 0;
}
