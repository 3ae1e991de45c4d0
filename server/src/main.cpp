// quorvane-server: the synchronisation server.

#include <cstdio>
#include <iostream>

#include "http_listener.hpp"
#include "logger.hpp"
#include "quorvane/crypto/crypto.hpp"
#include "quorvane/host/allocator_tuning.hpp"
#include "server_app.hpp"

// Returns 0 after the help text or an orderly stop, 2 for a Failure and 1 for another standard
// exception.
int main(int argc, char** argv) {
  using namespace qv::server;
  qv::keepLargeBuffers();
  // Looked for before parsing, so help is shown even beside arguments the parser would reject.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << usage();
      return 0;
    }
  }
  try {
    ServerConfig config = parseCommandLine(argc, argv);
    qv::cryptoSelfTest();
    auto storage = openSqliteStorage(config.dataDir.string());
    // Must come before `config` is moved into the app; the callback below therefore reads
    // `app.config()`.
    auto mailer = makeMailer(config.mail, config.mailFrom);
    ServerApp app(std::move(config), std::move(storage), std::move(mailer));
    runHttpServer(app, [&](const std::string& address) {
      const char* scheme = app.config().tlsCert ? "https" : "http";
      std::printf("quorvane-server listening on %s://%s/server/\n", scheme, address.c_str());
      // Output to a pipe is buffered, so a waiting parent process would not see the address
      // without this.
      std::fflush(stdout);
    });
    logLine("stopped");
    // The log's background thread may not run again before the process exits.
    flushLog();
    return 0;
  } catch (const qv::Failure& e) {
    flushLog();
    std::fprintf(stderr, "quorvane-server: %s\n", e.what());
    return 2;
  } catch (const std::exception& e) {
    flushLog();
    std::fprintf(stderr, "quorvane-server: %s\n", e.what());
    return 1;
  }
}
