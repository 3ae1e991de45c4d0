#pragma once
// Which requests the connection's own thread answers and which go to the operations' pool.

#include <string_view>

namespace qv::server {

/// True for a request that may take long: a large body, or an operation that moves whole vaults or
/// attachments, runs the SRP group arithmetic, mails, or lists. Its connection's thread hands it to the
/// pool, so that the quick requests of the other connections on that thread do not wait for it.
[[nodiscard]] bool isSlowRequest(std::string_view body);

}  // namespace qv::server
