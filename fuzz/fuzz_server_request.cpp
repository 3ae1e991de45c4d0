// Request bodies from outside never crash the server: whatever arrives is answered with a response
// whose error code fits the HTTP status. Inputs that start with "!" are signed with a known session
// first, so that the operations behind the signature check are reached too.

#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "logger.hpp"
#include "quorvane/crypto/crypto.hpp"
#include "quorvane/crypto/util.hpp"
#include "quorvane/encoding/json.hpp"
#include "quorvane/model/account.hpp"
#include "quorvane/model/vault.hpp"
#include "quorvane/protocol/auth.hpp"
#include "quorvane/protocol/session.hpp"
#include "server_app.hpp"

namespace {

using namespace qv;
using namespace qv::server;

struct Fixture {
  std::unique_ptr<ServerApp> app;
  Session session;

  Fixture() {
    setLogEnabled(false);
    char pattern[] = "/tmp/qv-fuzz-server-XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (dir == nullptr) std::abort();
    ServerConfig config;
    config.dataDir = std::filesystem::path(dir) / "data";
    config.mail = std::string("outbox:") + dir + "/outbox";
    app = std::make_unique<ServerApp>(config, openSqliteStorage(config.dataDir.string()),
                                      makeMailer(config.mail, config.mailFrom));
    // One account with its private vault, authentication record and session, written directly.
    Storage& storage = app->storage();
    Account account;
    account.id = "fuzz-account";
    account.email = "fuzz@example.com";
    account.publicKey = Bytes{1, 2, 3};
    account.mainVault.id = "fuzz-vault";
    account.revision = "r1";
    saveRecord(storage, "account", account.id, account);
    Vault vault;
    vault.id = "fuzz-vault";
    vault.owner = account.id;
    vault.revision = "r1";
    saveRecord(storage, "vault", vault.id, vault);
    Auth auth(account.email);
    auth.account = account.id;
    auth.accountStatus = AccountStatus::Active;
    auth.verifier = Bytes{5};
    auth.id = getIdFromEmail(auth.email);
    saveRecord(storage, "auth", auth.id, auth);
    session.id = "fuzz-session";
    session.account = account.id;
    session.expires = Timestamp(Timestamp::now().millis() + 365LL * 24 * 3600 * 1000);
    session.key = SecretBytes(Bytes(32, 7));
    saveRecord(storage, "session", session.id, session);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Fixture& f = fixture();
  std::string body(reinterpret_cast<const char*>(data), size);
  if (!body.empty() && body[0] == '!') {
    // Sign the rest when it is a request the envelope reader accepts.
    try {
      Request request = fromJSON<Request>(std::string_view(body).substr(1));
      f.session.authenticate(request);
      body = request.toJSON();
    } catch (const Err&) {
    } catch (const Failure&) {
    }
  }
  const HttpReply reply = f.app->handle(body);
  const Json answer = unmarshal(reply.body);  // always well-formed JSON
  const Json* error = answer.find("error");
  if ((error != nullptr) != (reply.status != 200)) std::abort();
  if (error != nullptr) {
    const Json* code = error->find("code");
    if (code == nullptr || !code->isString() || !errorCodeFromWire(code->asString())) std::abort();
    if (httpStatusFor(*errorCodeFromWire(code->asString())) != reply.status) std::abort();
  }
  return 0;
}
