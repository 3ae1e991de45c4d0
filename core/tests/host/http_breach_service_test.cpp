// The password-breach range service over HTTP, against a one-shot local server.

#include "quorvane/host/http_breach_service.hpp"

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <thread>

#include "test_support.hpp"

namespace qv {
namespace {

// Answers one HTTP request with a fixed status and body, and keeps the request line.
class OneShotHttpServer {
 public:
  OneShotHttpServer(int status, std::string body) {
    // Port 0 lets the system pick a free port, which base() reads back from the acceptor. Binding
    // and listening happen before the thread starts, so a client can connect as soon as the
    // constructor returns.
    acceptor_.bind({asio::ip::make_address("127.0.0.1"), 0});
    acceptor_.listen();
    thread_ = std::thread([this, status, body = std::move(body)] {
      asio::ip::tcp::socket socket(io_);
      acceptor_.accept(socket);
      asio::streambuf request;
      asio::read_until(socket, request, "\r\n\r\n");
      std::istream in(&request);
      // getline drops the "\n" but keeps the "\r" before it, which is why the expected request
      // line below ends in "\r". The field is set before the answer is written, so a client that
      // has its answer can read it.
      std::getline(in, requestLine_);
      const std::string answer = "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " +
                                 std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
      asio::write(socket, asio::buffer(answer));
      // The client may have closed first. The error_code overload keeps that from throwing out of
      // the thread, which would end the process.
      boost::system::error_code ignored;
      socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    });
  }
  // Waits for the thread, which returns after serving one connection. A test therefore has to send
  // its request before the server goes out of scope.
  ~OneShotHttpServer() { thread_.join(); }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()); }
  std::string requestLine() const { return requestLine_; }

 private:
  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_{io_, asio::ip::tcp::v4()};
  std::thread thread_;
  std::string requestLine_;
};

TEST(HttpBreachService, AsksForTheRangeOfTheFirstFiveDigitsOnly) {
  const std::string digest = passwordDigest("password");
  std::string line;
  {
    // The body lists the 35 digits that follow the prefix 5baa6, making up the 40 of the digest,
    // with a count of 10 after the colon.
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

}  // namespace
}  // namespace qv
