#pragma once
// What the shell says about the files it serves: their content types and the page's content security
// policy.

#include <string>
#include <string_view>

namespace qv::desktop {

/// The content type of an embedded file, from its name's extension or, failing that, its first bytes.
[[nodiscard]] std::string contentTypeOf(std::string_view key, std::string_view bytes);

/// The page's content security policy for a server endpoint and the breach service's address. Fails
/// (Failure) when either is not an absolute http(s) address of plain characters.
[[nodiscard]] std::string contentSecurityPolicy(std::string_view serverUrl, std::string_view breachServiceUrl);

/// The page with the policy put in place of its placeholder.
[[nodiscard]] std::string pageWithPolicy(std::string page, std::string_view policy);

}  // namespace qv::desktop
