#pragma once
// Absolute web addresses, read the way a browser's URL parser reads them, as far as hosts are concerned.

#include <optional>
#include <string>
#include <string_view>

namespace qv {

/// The parts of an absolute address.
struct Url {
  /// The scheme in lower case, with its colon ("https:").
  std::string protocol;
  /// The host name (lower case for the web schemes), without port.
  std::string hostname;
  /// The port, or empty when none was given or it is the scheme's default.
  std::string port;
  /// Everything from the path on (path, query and fragment), as given.
  std::string rest;

  /// Host name and, when there is one, ":" and the port.
  [[nodiscard]] std::string host() const { return port.empty() ? hostname : hostname + ":" + port; }
};

/// Reads an absolute address; nothing when the text is not one (no scheme, an invalid host or port).
/// Non-ASCII host names are kept as given (no conversion to their ASCII form).
[[nodiscard]] std::optional<Url> parseUrl(std::string_view text);

}  // namespace qv
