/*
 * Exercises AjaxSender over real loopback sockets: each test starts a CannedServer or picks a dead
 * port, sends a request through the sender, and checks the response, the error code or what the
 * server recorded. A handler function supplied by the test chooses status, body and whether the
 * connection answers, closes or stalls. Handlers run on the server's connection threads, while
 * coroutines are driven from the test's own thread by runSync or an io_context. Variables that a
 * handler captures by reference are declared before the server, so that they outlive its threads.
 */
#include "quorvane/host/ajax_sender.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fake_sender.hpp"
#include "quorvane/protocol/client.hpp"
#include "test_support.hpp"

namespace qv {
namespace {

using test::expectErr;

// A tiny HTTP/1.1 server on a loopback port that answers every request from a function. Each connection
// gets its own thread; one request per connection.
class CannedServer {
 public:
  struct Received {
    std::string requestLine;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
  };
  // The last three modes deprive the client of a complete answer in different ways. The stalling
  // ones hold the socket open until the server is destroyed, so the client has to give up by
  // itself.
  enum class Mode {
    Answer,            // status line, headers, body
    Close,             // close the connection without a word
    Stall,             // say nothing and keep the connection open
    StallInsideBody,   // status line and headers, half the body, then nothing
  };
  struct Reply {
    int status = 200;
    std::string body;
    Mode mode = Mode::Answer;
  };
  using Handler = std::function<Reply(const Received&)>;

  explicit CannedServer(Handler handler) : handler_(std::move(handler)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, so tests do not collide over a fixed number.
    // getsockname below reads back the port that was chosen.
    addr.sin_port = 0;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 64) != 0)
      throw std::runtime_error("cannot listen");
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Started last, because the new thread uses the listening socket at once and every member must
    // be initialised by then.
    acceptor_ = std::thread([this] { acceptLoop(); });
  }

  // The order matters. Setting stop_ ends the accept loop and releases stalled connections;
  // joining the acceptor first guarantees that connections_ no longer grows while it is walked.
  // The listener is closed once no thread can poll it.
  ~CannedServer() {
    stop_ = true;
    acceptor_.join();
    for (auto& t : connections_) t.join();
    ::close(listener_);
  }

  [[nodiscard]] std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/server/"; }

  // Returns a copy made under the lock, so a test can inspect it while connection threads are
  // still adding requests.
  [[nodiscard]] std::vector<Received> received() {
    std::lock_guard lock(mutex_);
    return received_;
  }

 private:
  void acceptLoop() {
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      // The 50 ms timeout bounds how long the loop goes without looking at stop_; a plain accept
      // would block and leave the destructor waiting in join.
      if (::poll(&p, 1, 50) <= 0) continue;
      int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) continue;
      connections_.emplace_back([this, fd] { serve(fd); });
    }
  }

  // Waits until the server stops (for the stalling modes).
  void hold() const {
    while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  static void sendAll(int fd, std::string_view data) {
    while (!data.empty()) {
      // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a write to a
      // connection the client has dropped into an error return instead of a SIGPIPE that would end
      // the test process.
      ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
      if (n <= 0) return;
      data.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  void serve(int fd) {
    std::string input;
    char buffer[65536];
    std::size_t headerEnd = std::string::npos;
    while (headerEnd == std::string::npos && !stop_) {
      ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      input.append(buffer, static_cast<std::size_t>(n));
      // Searches all the input so far, not just the newest piece, because the blank line that ends
      // the headers may be split across two reads.
      headerEnd = input.find("\r\n\r\n");
    }
    if (headerEnd == std::string::npos) {
      ::close(fd);
      return;
    }
    Received request;
    std::size_t lineEnd = input.find("\r\n");
    request.requestLine = input.substr(0, lineEnd);
    // Starts after the request line. The last header's line break is the one at headerEnd, so pos
    // then becomes headerEnd + 2 and the loop ends; with no headers at all it starts there and
    // never runs.
    for (std::size_t pos = lineEnd + 2; pos < headerEnd;) {
      std::size_t end = input.find("\r\n", pos);
      std::string line = input.substr(pos, end - pos);
      std::size_t colon = line.find(':');
      std::string name = line.substr(0, colon);
      std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
      std::string value = colon == std::string::npos ? "" : line.substr(colon + 1);
      // Drops leading spaces. If nothing else is left, find_first_not_of gives npos and the erase
      // empties the value.
      value.erase(0, value.find_first_not_of(' '));
      request.headers[name] = value;
      pos = end + 2;
    }
    // A request without a content-length header counts as having no body.
    const std::size_t length = std::stoul(request.headers.count("content-length") ? request.headers["content-length"] : "0");
    // The reads above may already have taken in part or all of the body; only the rest is fetched
    // below.
    request.body = input.substr(headerEnd + 4);
    while (request.body.size() < length) {
      ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      request.body.append(buffer, static_cast<std::size_t>(n));
    }
    {
      // Recorded before the handler runs, so a request shows up in received() even when its reply
      // stalls. The lock is released before the handler is called, which lets handlers of several
      // connections run at the same time.
      std::lock_guard lock(mutex_);
      received_.push_back(request);
    }
    const Reply reply = handler_(request);
    // Content-Length gives the full body size in StallInsideBody too, which is how the client can
    // tell that bytes are missing. For a body of 33 bytes the header says 33 and only 16 are sent.
    const std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " Status\r\nContent-Type: application/json\r\n" +
                             "Content-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
    switch (reply.mode) {
      case Mode::Answer:
        sendAll(fd, head + reply.body);
        break;
      case Mode::Close:
        break;
      case Mode::Stall:
        hold();
        break;
      case Mode::StallInsideBody:
        sendAll(fd, head + reply.body.substr(0, reply.body.size() / 2));
        hold();
        break;
    }
    ::close(fd);
  }

  Handler handler_;
  int listener_ = -1;
  int port_ = 0;
  // Atomic because the destructor sets it while the acceptor and connection threads read it.
  std::atomic<bool> stop_{false};
  std::thread acceptor_;
  // Touched by the acceptor thread alone until the destructor has joined it, so it needs no lock.
  std::vector<std::thread> connections_;
  // Guards received_, which connection threads fill and the test thread reads.
  std::mutex mutex_;
  std::vector<Received> received_;
};

CannedServer::Reply ok(std::string body) { return {200, std::move(body), CannedServer::Mode::Answer}; }

Request sampleRequest() {
  Request request;
  request.method = "getVault";
  // The non-ASCII letter makes the exact comparison of bodies cover the encoding of such text as
  // well.
  request.params = Json(Json::Array{Json("vault-ü")});
  request.device.id = "device-1";
  return request;
}

// A port on which nothing listens.
int closedPort() {
  // Binding to port 0 reserves a free port without ever listening on it; after the close, a
  // connection attempt there has no one to accept it.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

const std::string CONNECTION_MESSAGE =
    "The app could not establish a connection with our servers, please check your internet connection or try "
    "again later!";

TEST(AjaxSender, PostsTheCanonicalRequestWithJsonHeaders) {
  CannedServer server([](const CannedServer::Received&) { return ok(R"({"result":{"a":1},"kind":"response"})"); });
  AjaxSender sender(server.url());
  const Request request = sampleRequest();
  Response response = runSync(sender.send(request));
  EXPECT_EQ(marshal(response.result), R"({"a":1})");
  EXPECT_FALSE(response.error);
  auto received = server.received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].requestLine, "POST /server/ HTTP/1.1");
  EXPECT_EQ(received[0].headers["content-type"], "application/json");
  EXPECT_EQ(received[0].headers["accept"], "application/json");
  // Compares the whole body with the marshalled request, so any difference in key order or spacing
  // fails the test.
  EXPECT_EQ(received[0].body, marshal(request.toRaw()));
}

TEST(AjaxSender, AnyStatusWithAWellFormedBodyIsAnAnswer) {
  for (int status : {200, 400, 500}) {
    SCOPED_TRACE(status);
    CannedServer server([status](const CannedServer::Received&) {
      return CannedServer::Reply{status, R"({"result":null,"error":{"code":"not_found","message":"No such vault."}})"};
    });
    // Shared, because the same sender is used directly first and then handed to a Client below.
    auto sender = std::make_shared<AjaxSender>(server.url());
    Response response = runSync(sender->send(sampleRequest()));
    ASSERT_TRUE(response.error);
    EXPECT_EQ(response.error->code, "not_found");
    // Through the client it becomes that error, not SERVER_ERROR.
    SimpleClientState state;
    Client client(state, sender);
    EXPECT_EQ(expectErr(ErrorCode::NOT_FOUND, [&] { (void)runSync(client.getVault("v")); }), "No such vault.");
  }
}

// Each body here fails to parse or parses to something that is not a response. Five cases carry
// status 200 and one 502, and all must give the same error code with an empty message.
TEST(AjaxSender, BodiesThatAreNotResponsesAreServerErrors) {
  struct Case {
    const char* name;
    int status;
    std::string body;
  };
  const Case cases[] = {
      {"not JSON", 200, "<html>Bad gateway</html>"},
      {"empty", 200, ""},
      {"truncated JSON", 200, R"({"result":)"},
      {"a list", 200, "[1,2]"},
      {"error of the wrong shape", 200, R"({"error":"broken"})"},
      {"not JSON with an error status", 502, "Bad Gateway"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CannedServer server([&](const CannedServer::Received&) { return CannedServer::Reply{c.status, c.body}; });
    AjaxSender sender(server.url());
    EXPECT_EQ(expectErr(ErrorCode::SERVER_ERROR, [&] { (void)runSync(sender.send(sampleRequest())); }), "");
  }
}

TEST(AjaxSender, NoCompleteAnswerIsAFailedConnection) {
  {
    SCOPED_TRACE("unreachable");
    AjaxSender sender("http://127.0.0.1:" + std::to_string(closedPort()) + "/server/");
    EXPECT_EQ(expectErr(ErrorCode::FAILED_CONNECTION, [&] { (void)runSync(sender.send(sampleRequest())); }),
              CONNECTION_MESSAGE);
  }
  struct Case {
    const char* name;
    CannedServer::Mode mode;
  };
  const Case cases[] = {
      {"closed without an answer", CannedServer::Mode::Close},
      {"stalled before the answer", CannedServer::Mode::Stall},
      {"stalled inside the body", CannedServer::Mode::StallInsideBody},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CannedServer server([&](const CannedServer::Received&) {
      return CannedServer::Reply{200, R"({"result":"a long enough answer"})", c.mode};
    });
    AjaxSenderOptions options;
    // Shortens the wait for the stalling cases, since the server stays silent until it is
    // destroyed at the end of the loop body, after the sender.
    options.stallLimit = std::chrono::seconds(1);
    AjaxSender sender(server.url(), options);
    EXPECT_EQ(expectErr(ErrorCode::FAILED_CONNECTION, [&] { (void)runSync(sender.send(sampleRequest())); }),
              CONNECTION_MESSAGE);
  }
}

TEST(AjaxSender, ProgressArrivesOnTheCallersThread) {
  // Larger than the size parsed off the loop.
  const std::string big(400 * 1024, 'x');
  // The wrapping adds 13 bytes to the 409600 of the string, so the body is 409613 bytes long.
  const std::string body = R"({"result":")" + big + R"("})";
  CannedServer server([&](const CannedServer::Received&) { return ok(body); });
  AjaxSender sender(server.url());
  auto progress = std::make_shared<RequestProgress>();
  const auto caller = std::this_thread::get_id();
  bool foreignThread = false;
  int events = 0;
  progress->addEventListener("progress", [&](const Event&) {
    ++events;
    // Once true it stays true, so a single event on another thread is enough to fail the test.
    foreignThread = foreignThread || std::this_thread::get_id() != caller;
  });
  const Request request = sampleRequest();
  Response response = runSync(sender.send(request, progress));
  EXPECT_EQ(response.result.asString().size(), big.size());
  EXPECT_GT(events, 0);
  EXPECT_FALSE(foreignThread);
  // At the end both counts must equal the body's size in bytes; the upload is checked the same way
  // against the marshalled request.
  EXPECT_EQ(progress->downloadProgress(), (ProgressCounts{body.size(), body.size()}));
  const auto sent = marshal(request.toRaw()).size();
  EXPECT_EQ(progress->uploadProgress(), (ProgressCounts{sent, sent}));
}

TEST(AjaxSender, ManyCallsInFlightAtOnce) {
  CannedServer server([](const CannedServer::Received& r) {
    // The pause keeps each call open long enough for the others to start, so that they overlap.
    // Echoing the method name shows whether an answer reached the wrong call.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Request request = fromJSON<Request>(r.body);
    return ok(R"({"result":")" + request.method + R"("})");
  });
  AjaxSender sender(server.url());
  asio::io_context ctx;
  // Sized up front so that each completion handler writes to its own slot, with i captured by
  // value.
  std::vector<std::string> results(8);
  for (std::size_t i = 0; i < results.size(); ++i) {
    Request request;
    request.method = "call" + std::to_string(i);
    asio::co_spawn(ctx, sender.send(request), [&results, i](std::exception_ptr e, Response r) {
      results[i] = e ? "failed" : r.result.asString();
    });
  }
  ctx.run();
  for (std::size_t i = 0; i < results.size(); ++i) EXPECT_EQ(results[i], "call" + std::to_string(i));
}

TEST(AjaxSender, DestroyingTheSenderFailsTransfersStillRunning) {
  CannedServer server([](const CannedServer::Received&) { return CannedServer::Reply{200, "", CannedServer::Mode::Stall}; });
  auto sender = std::make_unique<AjaxSender>(server.url());
  asio::io_context ctx;
  std::exception_ptr failure;
  bool done = false;
  asio::co_spawn(ctx, sender->send(sampleRequest()), [&](std::exception_ptr e, Response) {
    failure = e;
    done = true;
  });
  // Runs what is ready without blocking: the send gets started, and control returns here while its
  // answer is still outstanding.
  ctx.poll();
  // Waits up to two seconds (200 times 10 ms) for the request to reach the server, so that the
  // sender is destroyed in the middle of a transfer and not before it. The context is not run
  // meanwhile, so the transfer has to advance without it.
  for (int i = 0; i < 200 && server.received().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(server.received().size(), 1u);
  sender.reset();
  // Resumes the suspended coroutine, which must now finish with an error instead of waiting
  // forever.
  ctx.run();
  // Must hold before the rethrow below, because rethrowing a null exception_ptr is undefined.
  ASSERT_TRUE(done);
  expectErr(ErrorCode::FAILED_CONNECTION, [&] { std::rethrow_exception(failure); });
}

TEST(AjaxSender, SignedCallsOverHttp) {
  const Session session = test::testSession();
  bool tamper = false;
  CannedServer server([&](const CannedServer::Received& r) {
    Request request = fromJSON<Request>(r.body);
    // The server checks the request with the same session the client holds, so a call whose
    // signature does not verify gets an error and the echo check below fails.
    if (!session.verify(request)) return CannedServer::Reply{401, R"({"error":{"code":"invalid_session","message":""}})"};
    Response response = test::answer(Json(JsonObject{{"echo", request.params}}), &session);
    // Changes the result after the response was built with the session, so its signature no longer
    // fits the content.
    if (tamper) response.result = Json("changed");
    return ok(response.toJSON());
  });
  SimpleClientState state;
  state.currentSession = session;
  Client client(state, std::make_shared<AjaxSender>(server.url()));
  Json params(Json::Array{Json("Grüße")});
  Response response = runSync(client.call("getOrg", params));
  EXPECT_EQ(*response.result.find("echo"), params);
  // Set between two calls, when the first has been answered; the same call that just succeeded
  // must now be rejected by the client.
  tamper = true;
  expectErr(ErrorCode::INVALID_RESPONSE, [&] { (void)runSync(client.call("getOrg", params)); });
}

}  // namespace
}  // namespace qv
