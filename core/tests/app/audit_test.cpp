// The audit's parts: the strength rule, the range answer's reading, the HTTP range service and the texts.

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <thread>

#include "quorvane/app/audit.hpp"
#include "test_support.hpp"

namespace qv {
namespace {

TEST(Audit, WeaknessFollowsTheEstimateUpToAHundredCharacters) {
  struct Case {
    std::string password;
    bool weak;
  };
  const std::vector<Case> cases = {
      {"password", true},
      {"123456", true},
      {"qwerty", true},
      {"aaaaaaaaaaaaaaaaaaaa", true},
      {std::string(100, 'a'), true},
      {std::string(101, 'a'), false},  // never estimated
      {"vG7#qL2!xR9@tK4$", false},
      {"correct horse battery staple", false},
      // 101 characters counted as the views count them: one four-byte character is two.
      {std::string(99, 'a') + "\xF0\x9F\x98\x80", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isPasswordWeak(c.password), c.weak) << c.password;
  EXPECT_EQ(passwordStrengthScore("password"), 0);
  EXPECT_EQ(passwordStrengthScore("vG7#qL2!xR9@tK4$"), 4);
}

TEST(Audit, DigestsAreLowerCaseSha1Hex) {
  EXPECT_EQ(passwordDigest("password"), "5baa61e4c9b93f3f0682250b6cf8331b7ee68fd8");
}

TEST(Audit, RangeAnswersAreReadLineByLine) {
  const std::string digest = passwordDigest("password");  // 5baa6 1e4c9b93f3f0682250b6cf8331b7ee68fd8
  const std::string prefix = digest.substr(0, 5);
  struct Case {
    std::string body;
    bool listed;
  };
  const std::vector<Case> cases = {
      {"1E4C9B93F3F0682250B6CF8331B7EE68FD8:3861493", true},
      {"0018A45C4D1DEF81644B54AB7F969B88D65:1\r\n1E4C9B93F3F0682250B6CF8331B7EE68FD8:1\r\n", true},
      {"1e4c9b93f3f0682250b6cf8331b7ee68fd8:0", true},  // any count
      {"1E4C9B93F3F0682250B6CF8331B7EE68FD8", true},    // no count at all
      {"0018A45C4D1DEF81644B54AB7F969B88D65:1\r\n", false},
      {"1E4C9B93F3F0682250B6CF8331B7EE68FD:1", false},  // one digit short
      {"0018A45C4D1DEF81644B54AB7F969B88D65:1\n1E4C9B93F3F0682250B6CF8331B7EE68FD8:1", false},  // split at CR LF only
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(rangeListsDigest(c.body, prefix, digest), c.listed) << c.body;
}

// Answers one HTTP request with a fixed status and body, and keeps the request line.
class OneShotHttpServer {
 public:
  OneShotHttpServer(int status, std::string body) {
    acceptor_.bind({asio::ip::make_address("127.0.0.1"), 0});
    acceptor_.listen();
    thread_ = std::thread([this, status, body = std::move(body)] {
      asio::ip::tcp::socket socket(io_);
      acceptor_.accept(socket);
      asio::streambuf request;
      asio::read_until(socket, request, "\r\n\r\n");
      std::istream in(&request);
      std::getline(in, requestLine_);
      const std::string answer = "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " +
                                 std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
      asio::write(socket, asio::buffer(answer));
      boost::system::error_code ignored;
      socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    });
  }
  ~OneShotHttpServer() { thread_.join(); }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()); }
  std::string requestLine() const { return requestLine_; }

 private:
  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_{io_, asio::ip::tcp::v4()};
  std::thread thread_;
  std::string requestLine_;
};

TEST(Audit, TheHttpServiceAsksForTheRangeOfTheFirstFiveDigitsOnly) {
  const std::string digest = passwordDigest("password");
  std::string line;
  {
    OneShotHttpServer server(200, "1E4C9B93F3F0682250B6CF8331B7EE68FD8:10\r\nAAAA:1");
    auto service = makeHttpBreachService(server.base() + "/api");  // a "/" is added
    EXPECT_TRUE(runSync(hasPasswordBeenCompromised(*service, digest)));
    line = server.requestLine();
  }
  EXPECT_EQ(line, "GET /api/range/5baa6 HTTP/1.1\r");

  {
    OneShotHttpServer server(503, "busy");
    auto service = makeHttpBreachService(server.base() + "/");
    test::expectErr(ErrorCode::SERVER_ERROR, [&] { (void)runSync(hasPasswordBeenCompromised(*service, digest)); });
  }
  // Nothing listening.
  auto unreachable = makeHttpBreachService("http://127.0.0.1:9/");
  test::expectErr(ErrorCode::FAILED_CONNECTION, [&] { (void)runSync(unreachable->range("5baa6")); });
  // Anything but five hexadecimal digits never leaves.
  test::expectErr(ErrorCode::CLIENT_ERROR, [&] { (void)runSync(unreachable->range("5baa61e4")); });
}

TEST(Audit, TextsByType) {
  struct Case {
    std::optional<AuditType> type;
    std::string title;
    std::string icon;
    std::string empty;
  };
  const std::vector<Case> cases = {
      {AuditType::WeakPassword, "Weak Passwords", "weak", "You don't have any items with weak passwords!"},
      {AuditType::ReusedPassword, "Reused Passwords", "reused", "You don't have any items with reused passwords!"},
      {AuditType::CompromisedPassword, "Compromised Passwords", "compromised",
       "You don't have any items with compromised passwords!"},
      {AuditType::ExpiredItem, "Expired Items", "expired", "You don't have any expired items!"},
      {std::nullopt, "Insecure", "audit-fail", "You don't have any insecure items!"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(titleTextForAudit(c.type), c.title);
    EXPECT_EQ(iconForAudit(c.type), c.icon);
    EXPECT_EQ(noItemsTextForAudit(c.type), c.empty);
  }
  EXPECT_TRUE(descriptionForAudit(AuditType::ReusedPassword).starts_with("Using the same password in multiple places"));
  EXPECT_EQ(descriptionForAudit(std::nullopt), "");
}

}  // namespace
}  // namespace qv
