#pragma once
// The page and its files, compressed with Brotli and built into the program.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qv::desktop {

/// One embedded file.
struct EmbeddedAsset {
  /// Its key: the path on the page's origin, with the leading "/".
  std::string_view key;
  /// The Brotli-compressed bytes.
  const unsigned char* data;
  /// Their number.
  std::size_t size;
  /// The size once decompressed.
  std::size_t rawSize;
};

/// The table, sorted by key (generated at build time from the web build's output).
[[nodiscard]] std::span<const EmbeddedAsset> embeddedAssets();

/// Looks a key up in a table sorted by key.
[[nodiscard]] const EmbeddedAsset* findAsset(std::span<const EmbeddedAsset> table, std::string_view key);

/// The decompressed bytes of a file; nothing when they do not decompress to the recorded size.
[[nodiscard]] std::optional<std::string> decompressAsset(const EmbeddedAsset& asset);

}  // namespace qv::desktop
