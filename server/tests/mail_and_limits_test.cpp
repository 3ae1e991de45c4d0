// Mail attacks on the server, one row each: a relay that never answers must hold up neither the request
// that mails nor the server's shutdown.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "mailer.hpp"

namespace qv::server::test {
namespace {

using Clock = std::chrono::steady_clock;

/// A TCP port that takes connections (the kernel completes them) and never says a word: a relay that
/// hangs.
class SilentRelay {
 public:
  SilentRelay() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd_, 16);
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~SilentRelay() { ::close(fd_); }
  SilentRelay(const SilentRelay&) = delete;
  SilentRelay& operator=(const SilentRelay&) = delete;
  [[nodiscard]] std::string url() const { return "smtp://127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_ = -1;
  int port_ = 0;
};

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Attack {
  const char* name;
  std::function<void()> run;
};

TEST(MailAndLimitsAttacks, AreRefusedOrContained) {
  const std::vector<Attack> attacks = {
      {"a relay that never answers holds up neither the sender nor the shutdown",
       [] {
         SilentRelay relay;
         const auto start = Clock::now();
         {
           auto mailer = makeMailer(relay.url(), "Quorvane <no-reply@localhost>");
           for (int i = 0; i < 3; ++i) mailer->send(Mail{"olga@example.org", "Code", "123456"});
           EXPECT_LT(secondsSince(start), 1.0) << "send waited for the relay";
         }
         EXPECT_LT(secondsSince(start), 5.0) << "stopping waited for the relay's time-out";
       }},
  };
  for (const Attack& attack : attacks) {
    SCOPED_TRACE(attack.name);
    attack.run();
  }
}

}  // namespace
}  // namespace qv::server::test
