#pragma once
// Which embedded file answers a request on the page's own origin.

#include <functional>
#include <string>
#include <string_view>

namespace qv::desktop {

/// The scheme of the page's origin.
inline constexpr std::string_view APP_SCHEME = "quorvane";
/// The host of the page's origin.
inline constexpr std::string_view APP_HOST = "app";
/// The page's origin, as the engine writes it.
inline constexpr std::string_view APP_ORIGIN = "quorvane://app";

/// Decodes percent-escapes and reads the bytes as UTF-8; each ill-formed part becomes U+FFFD.
[[nodiscard]] std::string percentDecode(std::string_view text);

/// The key (with its leading "/") of the embedded file for a request address: the address without scheme,
/// host, query and fragment, one trailing "/" removed, percent-decoded; the root is "/index.html". A key
/// the table lacks is reported to `diagnose` and followed by "<key>.html", "<key>/index.html" and finally
/// "/index.html", so every address ends at a file.
[[nodiscard]] std::string mapRequestToKey(std::string_view address, const std::function<bool(std::string_view)>& has,
                                          const std::function<void(std::string_view)>& diagnose);

/// True when an address belongs to the page's own origin (scheme and host exactly, any path).
[[nodiscard]] bool isAppAddress(std::string_view address);

}  // namespace qv::desktop
