#pragma once
// The HTTP(S) front end: accepts connections, reads POSTs to a path ending in "/server/", hands the
// body to the server on the worker pool, and writes the answer with the CORS headers.

#include <functional>
#include <string>

#include "server_app.hpp"

namespace qv::server {

/// Listens as the settings say and serves until SIGINT or SIGTERM. `onReady` receives the bound
/// address ("HOST:PORT") once the socket listens. Throws Failure when it cannot listen.
void runHttpServer(ServerApp& app, const std::function<void(const std::string&)>& onReady);

}  // namespace qv::server
