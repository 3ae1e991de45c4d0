#pragma once
// The server's settings: command-line options, with environment variables as fallbacks.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qv::server {

/// A duration setting in milliseconds, as timestamps count time.
[[nodiscard]] inline std::int64_t millis(std::chrono::seconds s) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(s).count();
}

/// Every setting of the server, with its default.
struct ServerConfig {
  /// Address to listen on (a loopback address unless TLS or a reverse proxy protects the traffic).
  std::string listenHost = "127.0.0.1";
  /// Port to listen on; 0 picks a free one (the ready line names it).
  std::uint16_t listenPort = 8080;
  /// Directory of the database.
  std::filesystem::path dataDir = "quorvane-data";
  /// Where mail goes: "console", "outbox:DIR" or "smtp://HOST:PORT".
  std::string mail = "console";
  /// Sender address of the server's mails.
  std::string mailFrom = "Quorvane <no-reply@localhost>";
  /// PEM certificate chain for TLS.
  std::optional<std::filesystem::path> tlsCert;
  /// PEM private key for TLS.
  std::optional<std::filesystem::path> tlsKey;
  /// A reverse proxy terminates TLS in front of this server.
  bool behindProxy = false;
  /// Address of the public site, used in mails.
  std::string publicUrl = "http://localhost";
  /// E-mail addresses of the administrators.
  std::vector<std::string> admins;
  /// Origins allowed to call the API from a web page (CORS); a request carrying any other Origin header
  /// is refused. Our clients send none (the desktop window's requests go out from the native side).
  std::vector<std::string> allowedOrigins;
  /// How long a session lives after its login.
  std::chrono::seconds sessionLifetime{std::chrono::hours(24 * 14)};
  /// Largest difference between a request's signing time and the server's clock.
  std::chrono::seconds maxRequestAge{std::chrono::minutes(10)};
  /// Largest request body in bytes.
  std::size_t maxRequestSize = 256 * 1024 * 1024;  // a vault of some 250,000 items
  /// How long an authentication request can be completed.
  std::chrono::seconds authRequestLifetime{std::chrono::minutes(15)};
  /// Wrong proofs allowed per authentication request.
  int maxAuthTries = 5;
  /// Wrong password proofs allowed per login flow.
  int maxLoginTriesPerFlow = 5;
  /// Wrong password proofs allowed per account within `loginFailureWindow`.
  int maxLoginFailuresPerAccount = 20;
  /// The window in which failed password proofs of an account are counted.
  std::chrono::seconds loginFailureWindow{std::chrono::minutes(15)};
  /// Verification codes mailed to one address within `authRequestLifetime` (against mail floods).
  int maxCodesPerAddress = 5;
  /// How often expired sessions and stale records of addresses that never signed up are deleted.
  std::chrono::seconds cleanupInterval{std::chrono::minutes(10)};
  /// Threads that serve connections, each with its own event loop.
  int workerThreads = 4;
};

/// Reads the command line (argv[0] is the program name); QUORVANE_* environment variables fill
/// settings that the command line leaves out. Throws Failure with a readable text for a bad option,
/// and for a non-loopback address without TLS or --behind-proxy.
[[nodiscard]] ServerConfig parseCommandLine(int argc, const char* const* argv);

/// The usage text.
[[nodiscard]] std::string usage();

/// Whether the host names a loopback address.
[[nodiscard]] bool isLoopback(const std::string& host);

}  // namespace qv::server
