#pragma once
// Reading and writing the user's files: size-limited reads, new files that only the user can read, and
// plain file names made from names that came from elsewhere.

#include <cstddef>
#include <filesystem>
#include <string>

#include "quorvane/encoding/bytes.hpp"

namespace qv::cli {

/// A media type from a file name's extension; empty when unknown.
[[nodiscard]] std::string mediaTypeFor(const std::string& name);
/// Checks a file the user names before anything else is asked: a clear failure when it does not exist
/// ("No such file: PATH"), is a directory or not a regular file ("PATH is not a file"), cannot be
/// read, or has more than `limit` bytes (`tooLarge`).
void checkInputFile(const std::string& path, std::size_t limit, const std::string& tooLarge);
/// The whole file; fails with `tooLarge` when it has more than `limit` bytes (checked before reading).
[[nodiscard]] SecretBytes readFile(const std::string& path, std::size_t limit, const std::string& tooLarge);
/// A file name from an untrusted name: its last path component without control characters, never "."
/// or ".." (`fallback` then).
[[nodiscard]] std::string safeFileName(const std::string& name, const std::string& fallback = "attachment");
/// Writes a file readable only by the user; an existing file is replaced only with `overwrite`.
void writeNewFile(const std::filesystem::path& path, BytesView data, bool overwrite);

}  // namespace qv::cli
