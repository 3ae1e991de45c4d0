/*
 * Keeps one sealing key per data directory in the desktop Secret Service and uses it to seal and
 * open secrets. The connect call looks the key up under the normalised directory path, stores a
 * fresh one when there is none, and gives null when the service reports an error or holds
 * something unusable. Sealing and opening then use the key held in memory, while forgetting
 * deletes the stored item by the same path.
 */
#include "quorvane/host/secret_service_protector.hpp"

#include <libsecret/secret.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "quorvane/crypto/crypto.hpp"
#include "quorvane/encoding/encoding.hpp"
#include "quorvane/encoding/error.hpp"

namespace qv {
namespace {

// One key per data directory.
const SecretSchema* schema() {
  // The schema name takes part in matching because no flag turns that off. The entry with a null
  // name ends the attribute list.
  static const SecretSchema kSchema = {
      "org.quorvane.SessionKeyProtection",
      SECRET_SCHEMA_NONE,
      {{"data-dir", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &kSchema;
}

struct ErrorHolder {
  GError* error = nullptr;
  ~ErrorHolder() {
    if (error != nullptr) g_error_free(error);
  }
};

// A password string from libsecret, cleared and freed when done.
struct PasswordHolder {
  gchar* text = nullptr;
  ~PasswordHolder() {
    if (text != nullptr) secret_password_free(text);
  }
};

bool sessionBusConfigured() {
  // Without an address libsecret would try to start a bus (and may wait for it): there is none to ask.
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  return address != nullptr && *address != '\0';
}

}  // namespace

std::shared_ptr<SecretServiceProtector> SecretServiceProtector::connect(const std::filesystem::path& dataDirectory) {
  if (!sessionBusConfigured()) return nullptr;
  // The path is the lookup attribute, so spellings should agree: /srv/a/../b and /srv/b both
  // become /srv/b. Symbolic links are not resolved.
  const std::string directory = std::filesystem::absolute(dataDirectory).lexically_normal().string();
  SecretBytes key;
  {
    ErrorHolder failure;
    PasswordHolder stored;
    stored.text = secret_password_lookup_sync(schema(), nullptr, &failure.error, "data-dir", directory.c_str(), nullptr);
    if (failure.error != nullptr) return nullptr;
    if (stored.text != nullptr) {
      try {
        Bytes decoded = base64ToBytes(stored.text);
        key = SecretBytes(decoded);
        secureWipe(decoded.data(), decoded.size());
      } catch (const std::exception&) {
        // Undecodable text leaves the key empty, so the length test below returns null rather than
        // letting a new key replace the item.
        key = SecretBytes();
      }
      if (key.size() != SEALING_KEY_LENGTH) return nullptr;  // not ours to overwrite
    }
  }
  if (key.empty()) {
    Bytes fresh = getCryptoProvider().randomBytes(SEALING_KEY_LENGTH);
    key = SecretBytes(fresh);
    secureWipe(fresh.data(), fresh.size());
    // The service call takes a null-terminated string, so the raw key bytes, which may contain
    // zeros, go in as base64.
    std::string text = bytesToBase64(key.view());
    ErrorHolder failure;
    const std::string label = "Quorvane session key protection (" + directory + ")";
    const gboolean stored = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), text.c_str(),
                                                       nullptr, &failure.error, "data-dir", directory.c_str(), nullptr);
    secureWipe(text.data(), text.size());
    if (!stored || failure.error != nullptr) return nullptr;
  }
  return std::shared_ptr<SecretServiceProtector>(new SecretServiceProtector(directory, std::move(key)));
}

SecretServiceProtector::SecretServiceProtector(std::string dataDirectory, SecretBytes key)
    : dataDirectory_(std::move(dataDirectory)), key_(std::move(key)) {}

Bytes SecretServiceProtector::seal(BytesView secret) { return sealUnderKey(key_, secret); }

SecretBytes SecretServiceProtector::open(BytesView sealed) { return openUnderKey(key_, sealed); }

void SecretServiceProtector::forget() {
  // The call's result is ignored because an item already absent is no error; only a reported error
  // throws.
  ErrorHolder failure;
  (void)secret_password_clear_sync(schema(), nullptr, &failure.error, "data-dir", dataDirectory_.c_str(), nullptr);
  if (failure.error != nullptr)
    throw Failure(std::string("The Secret Service did not remove the key: ") + failure.error->message);
}

}  // namespace qv
