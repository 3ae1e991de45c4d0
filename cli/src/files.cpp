/*
 * Checks, reads, names and writes files for the commands, reporting trouble as a Failure with text
 * meant for the user. Size limits are compared before any content is loaded, and a file of exactly
 * the limit passes. Writing goes through POSIX calls because it needs exclusive creation and a
 * permission mode at the moment the file appears.
 */
#include "files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string_view>
#include <utility>

#include "quorvane/encoding/error.hpp"
#include "quorvane/encoding/text.hpp"

namespace qv::cli {

std::string mediaTypeFor(const std::string& name) {
  static const std::pair<std::string_view, std::string_view> kTypes[] = {
      {"txt", "text/plain"},       {"md", "text/markdown"},     {"csv", "text/csv"},        {"html", "text/html"},
      {"json", "application/json"}, {"pdf", "application/pdf"}, {"zip", "application/zip"}, {"png", "image/png"},
      {"jpg", "image/jpeg"},        {"jpeg", "image/jpeg"},     {"gif", "image/gif"},       {"svg", "image/svg+xml"},
      {"webp", "image/webp"},       {"mp3", "audio/mpeg"},      {"mp4", "video/mp4"},       {"doc", "application/msword"},
  };
  // Only the text after the last dot counts: "Photo.JPG" gives image/jpeg, "a.tar.gz" looks up
  // "gz" and gives an empty text, as does a name without a dot.
  const auto dot = name.rfind('.');
  if (dot == std::string::npos) return {};
  const std::string extension = toLowerCase(name.substr(dot + 1));
  for (const auto& [ext, type] : kTypes)
    if (ext == extension) return std::string(type);
  return {};
}

void checkInputFile(const std::string& path, std::size_t limit, const std::string& tooLarge) {
  struct stat info {};
  // stat follows symbolic links, so a link to a regular file is accepted.
  if (::stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) throw Failure("No such file: " + path);
    throw Failure("Cannot read " + path + ": " + std::strerror(errno));
  }
  if (S_ISDIR(info.st_mode)) throw Failure(path + " is not a file but a directory.");
  // This must come before the open below, since opening a named pipe for reading can block until a
  // writer appears.
  if (!S_ISREG(info.st_mode)) throw Failure(path + " is not a file.");
  // The file is opened only to learn whether it can be read; nothing is read from it here.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw Failure("Cannot read " + path + ": " + std::strerror(errno));
  ::close(fd);
  if (static_cast<std::uint64_t>(info.st_size) > limit) throw Failure(tooLarge);
}

SecretBytes readFile(const std::string& path, std::size_t limit, const std::string& tooLarge) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Failure("Cannot read \"" + path + "\".");
  in.seekg(0, std::ios::end);
  // tellg gives -1 when the stream cannot seek, which must be caught before the value is cast to
  // an unsigned size.
  const std::streamoff size = in.tellg();
  if (size < 0) throw Failure("Cannot read \"" + path + "\".");
  if (static_cast<std::uint64_t>(size) > limit) throw Failure(tooLarge);
  in.seekg(0);
  SecretBytes data(static_cast<std::size_t>(size));
  // An empty file skips the read and gives empty data. A file that became shorter since it was
  // measured ends the read early and fails instead of returning a partly filled buffer.
  if (size > 0 && !in.read(reinterpret_cast<char*>(data.data()), size)) throw Failure("Cannot read \"" + path + "\".");
  return data;
}

std::string safeFileName(const std::string& name, const std::string& fallback) {
  // Both kinds of slash separate here, on every platform: "../../a.txt" and "C:\dir\a.txt" both
  // give "a.txt".
  const auto slash = name.find_last_of("/\\");
  std::string base = name.substr(slash == std::string::npos ? 0 : slash + 1);
  // Removal comes before the test for "." and "..", since dropping a control character can leave
  // just those names. The cast keeps UTF-8 bytes, which are negative where char is signed, from
  // being dropped too.
  std::erase_if(base, [](char c) { return static_cast<unsigned char>(c) < 0x20; });
  if (base.empty() || base == "." || base == "..") return fallback;
  return base;
}

void writeNewFile(const std::filesystem::path& path, BytesView data, bool overwrite) {
  // O_EXCL makes the existence test and the creation one step, so a file that appears in between
  // is not overwritten.
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (overwrite ? O_TRUNC : O_EXCL);
  const int fd = ::open(path.c_str(), flags, 0600);
  if (fd < 0) {
    if (errno == EEXIST) throw Failure("\"" + path.string() + "\" exists already (add --force to replace it).");
    throw Failure("Cannot write \"" + path.string() + "\".");
  }
  std::size_t written = 0;
  while (written < data.size()) {
    // write may take fewer bytes than offered: if 4096 of 10000 are taken, the next round offers
    // the remaining 5904 from offset 4096. A call interrupted by a signal is repeated.
    const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      throw Failure("Cannot write \"" + path.string() + "\".");
    }
    written += static_cast<std::size_t>(n);
  }
  // Some file systems report a failed write only at close, so its result counts as well.
  if (::close(fd) != 0) throw Failure("Cannot write \"" + path.string() + "\".");
}

}  // namespace qv::cli
