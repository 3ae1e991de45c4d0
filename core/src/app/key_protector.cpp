#include "quorvane/app/key_protector.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_io.hpp"
#include "quorvane/crypto/crypto.hpp"
#include "quorvane/crypto/crypto_params.hpp"
#include "quorvane/encoding/error.hpp"

namespace qv {
namespace {

constexpr std::size_t kKeySize = 32;
constexpr std::size_t kIvSize = 16;

AESEncryptionParams sealParams(Bytes iv) {
  AESEncryptionParams params;
  params.iv = std::move(iv);
  params.additionalData = Bytes{'q', 'v', '-', 's', 'e', 's', 's', 'i', 'o', 'n'};
  return params;
}

}  // namespace

KeyFileProtector::KeyFileProtector(std::filesystem::path file) : file_(std::move(file)) {}

const SecretBytes& KeyFileProtector::key() {
  if (!key_.empty()) return key_;
  std::error_code ec;
  if (file_.has_parent_path()) std::filesystem::create_directories(file_.parent_path(), ec);
  // Created exclusively and readable by the user only; an existing file is read.
  int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    const Bytes fresh = getCryptoProvider().randomBytes(kKeySize);
    const bool written = detail::writeAll(fd, fresh.data(), fresh.size()) == 0 && ::fsync(fd) == 0;
    ::close(fd);
    if (!written) throw Failure("Could not write the key file " + file_.string());
  }
  fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw Failure("Could not read the key file " + file_.string());
  struct stat st {};
  SecretBytes loaded(kKeySize);
  std::size_t got = 0;
  const bool ok = ::fstat(fd, &st) == 0 && st.st_size == static_cast<off_t>(kKeySize) &&
                  detail::readAll(fd, loaded.data(), kKeySize, got) == 0 && got == kKeySize;
  ::close(fd);
  if (!ok) throw Failure("The key file " + file_.string() + " is damaged.");
  if ((st.st_mode & 077) != 0) throw Failure("The key file " + file_.string() + " is readable by other users.");
  key_ = std::move(loaded);
  return key_;
}

namespace {

// The IV, then the ciphertext and tag.
Bytes sealUnder(BytesView key, BytesView secret) {
  Bytes iv = getCryptoProvider().randomBytes(kIvSize);
  Bytes out = iv;
  const Bytes sealed = getCryptoProvider().encrypt(key, secret, sealParams(std::move(iv)));
  out.insert(out.end(), sealed.begin(), sealed.end());
  return out;
}

SecretBytes openUnder(BytesView key, BytesView sealed) {
  if (sealed.size() <= kIvSize) fail(ErrorCode::DECRYPTION_FAILED);
  Bytes iv(sealed.begin(), sealed.begin() + kIvSize);
  return getCryptoProvider().decrypt(key, sealed.subspan(kIvSize), sealParams(std::move(iv)));
}

}  // namespace

Bytes KeyFileProtector::seal(BytesView secret) { return sealUnder(key(), secret); }

SecretBytes KeyFileProtector::open(BytesView sealed) { return openUnder(key(), sealed); }

SecretServiceProtector::SecretServiceProtector(std::string dataDirectory, SecretBytes key)
    : dataDirectory_(std::move(dataDirectory)), key_(std::move(key)) {}

Bytes SecretServiceProtector::seal(BytesView secret) { return sealUnder(key_, secret); }

SecretBytes SecretServiceProtector::open(BytesView sealed) { return openUnder(key_, sealed); }

std::shared_ptr<KeyProtector> chooseKeyProtector(const std::filesystem::path& dataDirectory, std::string_view choice) {
  if (choice == "file") return std::make_shared<KeyFileProtector>(dataDirectory / "session.key");
  if (choice == "auto" || choice == "secret-service") {
    if (auto service = SecretServiceProtector::connect(dataDirectory)) return service;
    if (choice == "auto") return std::make_shared<KeyFileProtector>(dataDirectory / "session.key");
    throw Failure("No Secret Service answers on the session bus: the session key cannot be kept there.");
  }
  throw Failure("Unknown key store \"" + std::string(choice) + "\" (auto, secret-service or file).");
}

std::string describeKeyProtector(const KeyProtector& protector) {
  if (const auto* file = dynamic_cast<const KeyFileProtector*>(&protector)) return "key file " + file->file().string();
  if (protector.name() == "secret-service") return "Secret Service (login keyring)";
  return protector.name();
}

}  // namespace qv
