// Command-line settings: values, units, and the refusals that keep a deployment safe.

#include <gtest/gtest.h>

#include <vector>

#include "config.hpp"
#include "quorvane/encoding/error.hpp"

namespace qv::server {
namespace {

// Passes argument lists to parseCommandLine and checks either the settings it returns or the
// Failure it throws. parse puts a program name in front, as a real command line has, so tests list
// the options alone.
ServerConfig parse(std::vector<const char*> args) {
  args.insert(args.begin(), "quorvane-server");
  return parseCommandLine(int(args.size()), args.data());
}

TEST(Config, ReadsSettings) {
  // Covers both ways to give a value, --mail=value and --listen value. --admin and --allow-origin
  // are repeated to show that values collect in order and the last does not win.
  const ServerConfig c = parse({"--listen", "127.0.0.1:0", "--data-dir", "/tmp/x", "--mail=outbox:/tmp/o",
                                "--session-lifetime", "2h", "--max-request-age", "90s", "--admin", "a@example.com",
                                "--admin", "b@example.com", "--allow-origin", "quorvane://app", "--allow-origin",
                                "http://localhost:5173", "--max-request-size", "2048"});
  EXPECT_EQ(c.listenHost, "127.0.0.1");
  EXPECT_EQ(c.listenPort, 0);
  EXPECT_EQ(c.mail, "outbox:/tmp/o");
  EXPECT_EQ(c.sessionLifetime, std::chrono::hours(2));
  EXPECT_EQ(c.maxRequestAge, std::chrono::seconds(90));
  EXPECT_EQ(c.admins.size(), 2u);
  EXPECT_EQ(c.allowedOrigins, (std::vector<std::string>{"quorvane://app", "http://localhost:5173"}));
  EXPECT_EQ(c.maxRequestSize, 2048u);
  // With no option given, no origin is allowed.
  EXPECT_TRUE(parse({}).allowedOrigins.empty());
}

TEST(Config, RefusesUnsafeOrInvalidSettings) {
  // Each row must throw by itself, so a new rule needs a row of its own.
  const std::vector<std::vector<const char*>> refused = {
      {"--listen", "0.0.0.0:8080"},                       // public without TLS
      {"--listen", "192.168.1.2:8080"},
      {"--allow-origin", "*"},
      {"--tls-cert", "cert.pem"},                         // certificate without key
      {"--mail", "sendmail"},
      {"--listen", "127.0.0.1:99999"},
      {"--session-lifetime", "-5m"},
      {"--max-request-size", "12x"},
      {"--frobnicate"},
      {"--data-dir"},
  };
  for (const auto& args : refused) EXPECT_THROW((void)parse(args), Failure) << args[0];
  // The address refused in the first row is accepted once --behind-proxy is given.
  EXPECT_NO_THROW((void)parse({"--listen", "0.0.0.0:8080", "--behind-proxy"}));
  // Loopback needs neither TLS nor a proxy, and the brackets separate the address's colons from
  // the port's.
  EXPECT_NO_THROW((void)parse({"--listen", "[::1]:8080"}));
}

}  // namespace
}  // namespace qv::server
