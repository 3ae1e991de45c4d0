#pragma once
// ZIP archives held in memory (libzip): reading named entries with a hard cap on the bytes they inflate
// to, and writing a list of named files. Entry names are compared and written as plain strings; nothing
// here touches the file system.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "quorvane/encoding/bytes.hpp"
#include "quorvane/encoding/timestamp.hpp"

struct zip;

namespace qv {

/// Reads entries out of a ZIP archive in memory. Every failure (not an archive, a damaged entry, more
/// than the allowed uncompressed bytes) is an ENCODING_ERROR.
class ZipReader {
 public:
  /// Opens the archive in `data`, which must outlive the reader. At most `maxUncompressed` bytes are
  /// inflated over all reads together; the sizes the archive declares are not trusted.
  ZipReader(BytesView data, std::size_t maxUncompressed);
  ~ZipReader();
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  /// The number of entries in the archive.
  [[nodiscard]] std::size_t size() const;
  /// The content of the first entry whose stored name is exactly `name`; nothing when there is none.
  /// The buffer wipes itself (entries may hold passwords).
  [[nodiscard]] std::optional<SecretBytes> read(std::string_view name);
  /// Uncompressed bytes read so far by all reads.
  [[nodiscard]] std::size_t totalRead() const noexcept { return total_; }

 private:
  zip* archive_ = nullptr;
  std::size_t limit_;
  std::size_t total_ = 0;
};

/// One file to put into an archive.
struct ZipEntry {
  /// The name stored in the archive (UTF-8).
  std::string name;
  /// The file's content.
  std::string data;
};

/// A ZIP archive (deflate) holding the entries in order, with `modified` as every entry's time.
/// ENCODING_ERROR when two entries share a name or libzip refuses an entry.
[[nodiscard]] Bytes writeZip(std::span<const ZipEntry> entries, Timestamp modified = Timestamp::now());

}  // namespace qv
