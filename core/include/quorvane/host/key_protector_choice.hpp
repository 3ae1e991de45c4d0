#pragma once
// Which of the host's key protectors keeps the session key's sealing key.

#include <filesystem>
#include <memory>
#include <string_view>

#include "quorvane/app/key_protector.hpp"

namespace qv {

/// Where the session key is protected: "auto" (the Secret Service when one answers, else the key file),
/// "secret-service" (a `Failure` when none answers) or "file" (the key file "session.key" in the data
/// directory). A `Failure` for any other choice.
[[nodiscard]] std::shared_ptr<KeyProtector> chooseKeyProtector(const std::filesystem::path& dataDirectory,
                                                               std::string_view choice);

}  // namespace qv
