#pragma once
// The password-breach range service over HTTP GET (libcurl).

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "quorvane/app/audit.hpp"

namespace qv {

/// The base address of the public password-breach range service used when none is configured.
inline constexpr std::string_view DEFAULT_BREACH_SERVICE_URL = "https://api.pwnedpasswords.com/";

/// Limits of one request to the breach service.
struct HttpBreachServiceOptions {
  /// How long establishing the connection may take.
  std::chrono::milliseconds connectTimeout{30'000};
  /// How long the whole request may take.
  std::chrono::milliseconds timeout{60'000};
};

/// The breach service over HTTP GET at a base address (which should end in "/"; one is added when it
/// does not). Requests run on the worker pool.
[[nodiscard]] std::shared_ptr<BreachService> makeHttpBreachService(std::string baseUrl,
                                                                   HttpBreachServiceOptions options = {});

}  // namespace qv
