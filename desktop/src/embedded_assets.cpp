/*
 * Finds a built-in file by binary search and unpacks it with a single Brotli call.
 */
#include "embedded_assets.hpp"

#include <brotli/decode.h>

#include <algorithm>

namespace qv::desktop {

const EmbeddedAsset* findAsset(std::span<const EmbeddedAsset> table, std::string_view key) {
  const auto it = std::lower_bound(table.begin(), table.end(), key,
                                   [](const EmbeddedAsset& asset, std::string_view k) { return asset.key < k; });
  // The search gives the first key not below `key`, which may be a different one.
  return it != table.end() && it->key == key ? &*it : nullptr;
}

std::optional<std::string> decompressAsset(const EmbeddedAsset& asset) {
  std::string out(asset.rawSize, '\0');
  std::size_t size = out.size();
  // `size` goes in as the buffer's capacity and comes back as the bytes written.
  if (BrotliDecoderDecompress(asset.size, asset.data, &size, reinterpret_cast<std::uint8_t*>(out.data())) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      size != asset.rawSize)
    return std::nullopt;
  return out;
}

}  // namespace qv::desktop
