/*
 * Seals and opens secrets under a key kept in a local file, made from random bytes on first use
 * and cached in the object. Both operations go through key(), which reads the file back even when
 * it has just written it, so a fresh key passes the same checks as an old one.
 */
#include "quorvane/host/key_file_protector.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_io.hpp"
#include "quorvane/crypto/crypto.hpp"
#include "quorvane/encoding/error.hpp"

namespace qv {

KeyFileProtector::KeyFileProtector(std::filesystem::path file) : file_(std::move(file)) {}

const SecretBytes& KeyFileProtector::key() {
  if (!key_.empty()) return key_;
  std::error_code ec;
  if (file_.has_parent_path()) std::filesystem::create_directories(file_.parent_path(), ec);
  // Created exclusively and readable by the user only; an existing file is read.
  int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    const Bytes fresh = getCryptoProvider().randomBytes(SEALING_KEY_LENGTH);
    const bool written = detail::writeAll(fd, fresh.data(), fresh.size()) == 0 && ::fsync(fd) == 0;
    ::close(fd);
    if (!written) throw Failure("Could not write the key file " + file_.string());
  }
  fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw Failure("Could not read the key file " + file_.string());
  struct stat st {};
  SecretBytes loaded(SEALING_KEY_LENGTH);
  std::size_t got = 0;
  // A longer file is refused just like a shorter one.
  const bool ok = ::fstat(fd, &st) == 0 && st.st_size == static_cast<off_t>(SEALING_KEY_LENGTH) &&
                  detail::readAll(fd, loaded.data(), SEALING_KEY_LENGTH, got) == 0 && got == SEALING_KEY_LENGTH;
  ::close(fd);
  if (!ok) throw Failure("The key file " + file_.string() + " is damaged.");
  // The mask covers the group and other bits: 0600 passes, 0640 leaves 040 and is refused.
  if ((st.st_mode & 077) != 0) throw Failure("The key file " + file_.string() + " is readable by other users.");
  // Cached only after every check, so a failed call is tried afresh next time.
  key_ = std::move(loaded);
  return key_;
}

Bytes KeyFileProtector::seal(BytesView secret) { return sealUnderKey(key(), secret); }

SecretBytes KeyFileProtector::open(BytesView sealed) { return openUnderKey(key(), sealed); }

}  // namespace qv
