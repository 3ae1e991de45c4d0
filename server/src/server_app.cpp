/*
 * Assembles the server's parts and registers the operation handlers with the dispatcher, through
 * which request bodies are then answered.
 */
#include "server_app.hpp"

#include "auth_service.hpp"
#include "handlers.hpp"

namespace qv::server {

// Members are built in the order of their declaration, and later ones hold references to earlier
// ones: `services_` needs the sessions and the change log, and the dispatcher needs `services_`.
// Reordering the declarations would break this.
ServerApp::ServerApp(ServerConfig config, std::unique_ptr<Storage> storage, std::unique_ptr<Mailer> mailer,
                     std::function<Timestamp()> clock)
    : config_(std::move(config)),
      storage_(std::move(storage)),
      mailer_(std::move(mailer)),
      clock_(std::move(clock)),
      sessions_(*storage_, clock_),
      changeLog_(*storage_),
      requestLog_(*storage_),
      services_{config_, *storage_, *mailer_, sessions_, changeLog_, clock_},
      verifier_(sessions_, config_.maxRequestAge, clock_),
      dispatcher_(services_, verifier_, requestLog_) {
  registerAuthHandlers(dispatcher_);
  registerSessionHandlers(dispatcher_);
  registerAccountHandlers(dispatcher_);
  registerOrgHandlers(dispatcher_);
  registerVaultHandlers(dispatcher_);
  registerAdminHandlers(dispatcher_);
}

}  // namespace qv::server
