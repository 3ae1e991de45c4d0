/*
 * Turns a configured name into a key store. "file" takes the key file, "auto" prefers the Secret
 * Service and falls back to that file, and "secret-service" throws when the service cannot be had.
 * Names are matched exactly, so "Auto" is refused as unknown.
 */
#include "quorvane/host/key_protector_choice.hpp"

#include <string>

#include "quorvane/encoding/error.hpp"
#include "quorvane/host/key_file_protector.hpp"
#include "quorvane/host/secret_service_protector.hpp"

namespace qv {

std::shared_ptr<KeyProtector> chooseKeyProtector(const std::filesystem::path& dataDirectory, std::string_view choice) {
  if (choice == "file") return std::make_shared<KeyFileProtector>(dataDirectory / "session.key");
  if (choice == "auto" || choice == "secret-service") {
    if (auto service = SecretServiceProtector::connect(dataDirectory)) return service;
    if (choice == "auto") return std::make_shared<KeyFileProtector>(dataDirectory / "session.key");
    throw Failure("No Secret Service answers on the session bus: the session key cannot be kept there.");
  }
  throw Failure("Unknown key store \"" + std::string(choice) + "\" (auto, secret-service or file).");
}

}  // namespace qv
