/*
 * Reads and writes ZIP archives held wholly in memory, through libzip. A reader opens its archive
 * once, looks entries up by name and counts the bytes it inflates against one limit shared by its
 * reads, not one limit per entry. Writing checks the names first, queues the entries on an archive
 * over an in-memory target, lets the close do the compression, and only then reads the finished
 * bytes back. Failures on both sides are raised as ENCODING_ERROR, while an entry that does not
 * exist is an empty result.
 */
#include "quorvane/exchange/zip_archive.hpp"

#include <zip.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <set>
#include <string>

#include "quorvane/encoding/error.hpp"

namespace qv {
namespace {

// How much one read asks libzip to inflate at a time.
constexpr std::size_t kChunk = 64 * 1024;

[[noreturn]] void zipFailure(std::string message) { fail(ErrorCode::ENCODING_ERROR, std::move(message)); }

// Pairs init with fini on every way out, the throwing ones included. Copying is off because two
// copies would finalise the same error.
struct ErrorScope {
  zip_error_t error;
  ErrorScope() { zip_error_init(&error); }
  ~ErrorScope() { zip_error_fini(&error); }
  ErrorScope(const ErrorScope&) = delete;
  ErrorScope& operator=(const ErrorScope&) = delete;
};

struct FileCloser {
  void operator()(zip_file_t* file) const noexcept { zip_fclose(file); }
};

struct SourceFree {
  void operator()(zip_source_t* source) const noexcept { zip_source_free(source); }
};

// An archive with no entries: the end-of-central-directory record alone.
Bytes emptyArchive() {
  // 22 bytes is the record's fixed part, without an archive comment; past the signature, its
  // counts, sizes and offsets stay zero.
  Bytes out(22, 0);
  out[0] = 0x50;
  out[1] = 0x4b;
  out[2] = 0x05;
  out[3] = 0x06;
  return out;
}

}  // namespace

ZipReader::ZipReader(BytesView data, std::size_t maxUncompressed) : limit_(maxUncompressed) {
  ErrorScope scope;
  // The 0 tells libzip not to free the buffer, and it does not copy it either: `data` must outlive
  // the reader.
  zip_source_t* source = zip_source_buffer_create(data.empty() ? nullptr : data.data(), data.size(), 0, &scope.error);
  if (source == nullptr) zipFailure("Could not read the ZIP archive");
  archive_ = zip_open_from_source(source, ZIP_RDONLY, &scope.error);
  if (archive_ == nullptr) {
    // A failed open leaves the source with the caller; a successful one hands it to the archive,
    // so it is freed on this path only.
    zip_source_free(source);
    zipFailure("Not a ZIP archive");
  }
}

ZipReader::~ZipReader() {
  // Nothing was changed, so the archive is dropped without any attempt to write it back.
  if (archive_ != nullptr) zip_discard(archive_);
}

std::size_t ZipReader::size() const {
  const zip_int64_t n = zip_get_num_entries(archive_, 0);
  return n < 0 ? 0 : static_cast<std::size_t>(n);
}

// Names are compared byte for byte in their raw stored form, and the first match wins. Reading an
// entry twice charges it twice.
std::optional<SecretBytes> ZipReader::read(std::string_view name) {
  const std::size_t count = size();
  std::optional<zip_uint64_t> index;
  for (zip_uint64_t i = 0; i < count; ++i) {
    const char* stored = zip_get_name(archive_, i, ZIP_FL_ENC_RAW);
    if (stored != nullptr && std::string_view(stored) == name) {
      index = i;
      break;
    }
  }
  if (!index) return std::nullopt;

  std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(archive_, *index, 0));
  if (!file) zipFailure("Could not open a ZIP entry");
  SecretBytes out;
  std::size_t used = 0;
  for (;;) {
    // Ask for one byte more than the cap allows, so that an entry that goes past it is noticed.
    const std::size_t room = limit_ - total_;
    // With a limit of 100 and 90 bytes used, room is 10 and want 11: an eleventh byte brings the
    // total to 101 and fails, while an entry of exactly 10 passes, the next read asking for one
    // byte and getting none.
    const std::size_t want = room >= kChunk ? kChunk : room + 1;
    // Grow by doubling, but never past what the cap could still allow.
    if (out.size() - used < want) out.resize(std::min(std::max(used + want, out.size() * 2), used + room + 1));
    const zip_int64_t got = zip_fread(file.get(), out.data() + used, want);
    if (got < 0) zipFailure("Damaged ZIP entry");
    if (got == 0) break;
    used += static_cast<std::size_t>(got);
    total_ += static_cast<std::size_t>(got);
    if (total_ > limit_) zipFailure("ZIP archive too large when uncompressed");
  }
  // Closed by hand because the deleter would drop the error zip_fclose can return; release() keeps
  // the handle from being closed twice.
  if (zip_fclose(file.release()) != 0) zipFailure("Damaged ZIP entry");
  out.resize(used);
  return out;
}

Bytes writeZip(std::span<const ZipEntry> entries, Timestamp modified) {
  std::set<std::string_view> names;
  for (const auto& entry : entries) {
    // The name reaches libzip as a C string, so one with a null byte inside would be cut short
    // there.
    if (entry.name.empty() || entry.name.find('\0') != std::string::npos)
      zipFailure("Invalid name for a ZIP entry");
    if (!names.insert(entry.name).second) zipFailure("Two ZIP entries with the same name");
  }
  // By default libzip writes no archive without entries, it removes the target instead, so this
  // one is built by hand.
  if (entries.empty()) return emptyArchive();

  ErrorScope scope;
  std::unique_ptr<zip_source_t, SourceFree> output(zip_source_buffer_create(nullptr, 0, 0, &scope.error));
  if (!output) zipFailure("Could not create a ZIP archive");
  // The archive frees its source when it closes; keep ours to read the result afterwards.
  zip_source_keep(output.get());
  zip_t* archive = zip_open_from_source(output.get(), ZIP_TRUNCATE, &scope.error);
  if (archive == nullptr) {
    zip_source_free(output.get());  // the reference taken by zip_source_keep
    zipFailure("Could not create a ZIP archive");
  }
  // Discarding also gives up the archive's own reference to the output; the kept one goes with
  // `output`.
  const auto abandon = [&](const char* message) {
    zip_discard(archive);
    zipFailure(message);
  };
  const std::time_t mtime = static_cast<std::time_t>(modified.millis() / 1000);
  for (const auto& entry : entries) {
    // The entries' buffers outlive zip_close, which is when libzip reads them.
    zip_source_t* source = zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
    if (source == nullptr) abandon("Could not add a ZIP entry");
    const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    // The archive takes the source over only when the add succeeds, so a refused one is still ours
    // to free.
    if (index < 0) {
      zip_source_free(source);
      abandon("Could not add a ZIP entry");
    }
    const auto i = static_cast<zip_uint64_t>(index);
    if (zip_set_file_compression(archive, i, ZIP_CM_DEFLATE, 0) != 0 || zip_file_set_mtime(archive, i, mtime, 0) != 0)
      abandon("Could not add a ZIP entry");
  }
  // A failed close leaves the handle open, which is why it can still be discarded; after a
  // successful one it must not be touched.
  if (zip_close(archive) != 0) abandon("Could not write the ZIP archive");

  zip_stat_t stat;
  zip_stat_init(&stat);
  // The size is asked for first, so that a single read can be required to fill the buffer exactly.
  if (zip_source_stat(output.get(), &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0 ||
      zip_source_open(output.get()) != 0)
    zipFailure("Could not write the ZIP archive");
  Bytes out(static_cast<std::size_t>(stat.size));
  const zip_int64_t got = zip_source_read(output.get(), out.data(), out.size());
  zip_source_close(output.get());
  if (got < 0 || static_cast<std::size_t>(got) != out.size()) zipFailure("Could not write the ZIP archive");
  return out;
}

}  // namespace qv
