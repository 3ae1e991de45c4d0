// Attacks on the server around the operations themselves: a request replayed after a restart, pages of
// other sites posting to the endpoint, connections that exhaust the descriptors, and the database file's
// access rights.

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "http_listener.hpp"
#include "server_process.hpp"
#include "server_test_support.hpp"
#include "test_support.hpp"

namespace qv::server::test {
namespace {

using qv::e2e::ServerProcess;

// ---- replay after a restart ----

/// Stops the in-process server and starts it again on the same store, at the clock's current time.
void restart(TestServer& server) {
  const ServerConfig config = server.app->config();
  server.app.reset();  // the store is held exclusively by one server
  server.app = std::make_unique<ServerApp>(config, openSqliteStorage(config.dataDir.string()),
                                           makeMailer(config.mail, config.mailFrom), server.clock.fn());
}

TEST(ServerAttacks, RequestsSignedBeforeARestartAreRefused) {
  qv::test::TempDir dir;
  TestServer server(dir.path());
  TestUser user(server, "mallory-target@example.com");
  user.signup();
  const std::int64_t maxAge = millis(server.app->config().maxRequestAge);
  const std::int64_t skew = 2 * 60'000;  // a client clock two minutes behind, well within the allowed age
  ASSERT_LT(skew, maxAge);

  const auto send = [&](const std::string& body) {
    const HttpReply reply = server.app->handle(body);
    Answer a;
    a.status = reply.status;
    a.body = unmarshal(reply.body);
    return a;
  };
  const auto signedAt = [&](std::int64_t time) {
    return requestBody("getAccount", Json::array(), &*user.session, Timestamp(time));
  };

  // Captured on the wire and accepted once before the restart, a while after the previous start.
  server.clock.millis += maxAge;
  const std::string captured = signedAt(server.clock.millis);
  ASSERT_EQ(send(captured).status, 200);
  ASSERT_EQ(send(captured).code(), "invalid_request");  // replay within the same run
  server.clock.millis += 1000;
  const std::int64_t capturedByClockBehind = server.clock.millis - skew;
  const std::string capturedLate = signedAt(capturedByClockBehind);
  ASSERT_EQ(send(capturedLate).status, 200);

  server.clock.millis += 1000;
  restart(server);
  const std::int64_t started = server.clock.millis;

  struct Case {
    const char* what;
    std::int64_t at;  // the server's clock when the request arrives
    std::string body;
    const char* code;  // empty: accepted
  };
  const std::vector<Case> cases = {
      {"replay of a request accepted before the restart", started + 10, captured, "max_request_age_exceeded"},
      {"replay of a request signed by a clock that is behind", started + 20, capturedLate, "max_request_age_exceeded"},
      {"fresh request", started + 30, signedAt(started + 30), ""},
      // A client whose clock is behind is refused only until its own clock passes the start ...
      {"client behind, just after the start", started + 40, signedAt(started + 40 - skew), "max_request_age_exceeded"},
      {"client behind, just before its clock reaches the start", started + skew - 1, signedAt(started - 1),
       "max_request_age_exceeded"},
      // ... which is at most the allowed age after the start.
      {"client behind, its clock at the start", started + skew, signedAt(started), ""},
      {"client behind, later on", started + skew + 5000, signedAt(started + 5000), ""},
      {"client almost as far behind as allowed, the allowed age after the start", started + maxAge,
       signedAt(started + 1), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server.clock.millis = c.at;
    const Answer answer = send(c.body);
    EXPECT_EQ(answer.code(), c.code) << marshal(answer.body);
  }
}

// ---- pages of other sites ----

struct HttpResult {
  long status = 0;
  std::string body;
};

std::size_t collect(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

/// A POST with exactly the given headers (libcurl adds a form content type unless one is given or removed).
HttpResult post(const std::string& url, const std::string& body, const std::vector<std::string>& headers) {
  HttpResult result;
  CURL* curl = curl_easy_init();
  curl_slist* list = nullptr;
  for (const auto& h : headers) list = curl_slist_append(list, h.c_str());
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result.body);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
  if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
  curl_slist_free_all(list);
  curl_easy_cleanup(curl);
  return result;
}

TEST(ServerAttacks, PostsFromForeignPagesAndWithoutJsonAreRefusedBeforeRunning) {
  qv::test::TempDir dir;
  ServerProcess server(QV_SERVER_BINARY, dir.path(), {"--allow-origin", "https://vault.example"});
  // An unsigned operation with an effect outside the server: it mails a code.
  const std::string body =
      R"({"method":"startAuthRequest","params":[{"email":"victim@example.com","purpose":"signup"}],"device":{}})";

  struct Case {
    const char* what;
    std::vector<std::string> headers;
    long status;
  };
  const std::vector<Case> cases = {
      {"text/plain from a foreign page", {"Origin: https://evil.example", "Content-Type: text/plain"}, 403},
      {"form from a foreign page", {"Origin: https://evil.example"}, 403},
      {"JSON from a foreign page", {"Origin: https://evil.example", "Content-Type: application/json"}, 403},
      {"JSON from a sandboxed page", {"Origin: null", "Content-Type: application/json"}, 403},
      {"JSON from the desktop's scheme, not configured", {"Origin: quorvane://app", "Content-Type: application/json"}, 403},
      {"text/plain without an origin", {"Content-Type: text/plain"}, 415},
      {"form without an origin", {}, 415},
      {"no content type", {"Content-Type:"}, 415},
      {"JSON-like type", {"Content-Type: application/jsonp"}, 415},
      {"text/plain from the allowed origin", {"Origin: https://vault.example", "Content-Type: text/plain"}, 415},
      // What our clients send (libcurl from the CLI and the desktop's native side: no Origin).
      {"our clients", {"Content-Type: application/json", "Accept: application/json"}, 200},
      {"JSON with a charset", {"Content-Type: Application/JSON; charset=utf-8"}, 200},
      {"JSON from the allowed origin", {"Origin: https://vault.example", "Content-Type: application/json"}, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t mailsBefore = mailCount(server.outbox());
    const HttpResult result = post(server.endpoint(), body, c.headers);
    EXPECT_EQ(result.status, c.status) << result.body;
    if (c.status != 200) {
      EXPECT_EQ(mailCount(server.outbox()), mailsBefore) << "the operation ran";
      EXPECT_NE(result.body.find("\"error\""), std::string::npos) << result.body;
    }
  }
}

// ---- descriptor exhaustion ----

TEST(ServerAttacks, AcceptBackoffGrowsOnlyForResourceShortages) {
  using std::chrono::milliseconds;
  AcceptBackoff backoff;
  EXPECT_EQ(backoff.afterFailure(ECONNABORTED), milliseconds(0));  // one connection's trouble
  EXPECT_EQ(backoff.afterFailure(EPROTO), milliseconds(0));
  const std::vector<int> shortages = {EMFILE, ENFILE, ENOBUFS, ENOMEM};
  for (const int error : shortages) {
    SCOPED_TRACE(error);
    AcceptBackoff b;
    milliseconds previous{0};
    for (int i = 0; i < 20; ++i) {
      const milliseconds pause = b.afterFailure(error);
      EXPECT_GT(pause, milliseconds(0));
      EXPECT_GE(pause, previous);
      EXPECT_LE(pause, AcceptBackoff::kLongest);
      previous = pause;
    }
    EXPECT_EQ(previous, AcceptBackoff::kLongest);
    b.afterSuccess();
    EXPECT_EQ(b.afterFailure(error), AcceptBackoff::kFirst);
  }
}

/// CPU time (user and system) the process has used, in clock ticks.
long cpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream rest(text.substr(text.rfind(')') + 2));  // after "pid (name) "
  std::string field;
  long utime = 0;
  long stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {  // fields 14 and 15 of the file
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return utime + stime;
}

std::size_t openDescriptors(pid_t pid) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) ++n;
  return n;
}

int connectTo(const std::string& endpoint) {
  // "http://127.0.0.1:PORT/server/"
  const auto hostStart = endpoint.find("//") + 2;
  const auto colon = endpoint.find(':', hostStart);
  const auto slash = endpoint.find('/', colon);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(std::stoi(endpoint.substr(colon + 1, slash - colon - 1))));
  inet_pton(AF_INET, endpoint.substr(hostStart, colon - hostStart).c_str(), &address.sin_addr);
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

TEST(ServerAttacks, AcceptLoopWaitsWhileDescriptorsRunOut) {
  qv::test::TempDir dir;
  ServerProcess server(QV_SERVER_BINARY, dir.path(), {"--workers", "1"});
  const std::string getAccount = R"({"method":"getAccount","params":[],"device":{}})";
  const std::vector<std::string> json = {"Content-Type: application/json"};
  ASSERT_EQ(post(server.endpoint(), getAccount, json).status, 401);

  // Leave the server room for two more descriptors, then queue more connections than that.
  rlimit original{};
  ASSERT_EQ(prlimit(server.pid(), RLIMIT_NOFILE, nullptr, &original), 0);
  const rlimit tight{openDescriptors(server.pid()) + 2, original.rlim_max};
  ASSERT_EQ(prlimit(server.pid(), RLIMIT_NOFILE, &tight, nullptr), 0);
  std::vector<int> clients;
  for (int i = 0; i < 8; ++i) {
    const int fd = connectTo(server.endpoint());
    ASSERT_GE(fd, 0);
    clients.push_back(fd);
  }

  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const long before = cpuTicks(server.pid());
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const long used = cpuTicks(server.pid()) - before;
  // Retrying the accept at once in a loop takes most of a core; waiting between tries takes next to none.
  EXPECT_LT(used, sysconf(_SC_CLK_TCK) / 5) << "CPU ticks in one second while descriptors ran out";

  // Once descriptors are free again the server accepts and answers.
  for (const int fd : clients) ::close(fd);
  ASSERT_EQ(prlimit(server.pid(), RLIMIT_NOFILE, &original, nullptr), 0);
  HttpResult after;
  for (int i = 0; i < 50 && after.status != 401; ++i) {
    after = post(server.endpoint(), getAccount, json);
    if (after.status != 401) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(after.status, 401);
}

// ---- the database file ----

TEST(ServerAttacks, DatabaseFileIsReadableByItsOwnerOnly) {
  qv::test::TempDir dir;
  const mode_t previous = ::umask(022);
  const auto data = dir.path() / "data";
  const auto file = data / "quorvane.db";
  const auto mode = [](const std::filesystem::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 0777;
  };

  { auto store = openSqliteStorage(data.string()); }
  EXPECT_EQ(mode(file), 0600u) << "a new database";

  // A database made by an earlier version, readable by everyone, is tightened when it is opened.
  std::filesystem::permissions(file, std::filesystem::perms(0644), std::filesystem::perm_options::replace);
  {
    auto store = openSqliteStorage(data.string());
    EXPECT_EQ(mode(file), 0600u) << "an existing database";
    for (const char* journal : {"quorvane.db-wal", "quorvane.db-shm"}) {
      if (std::filesystem::exists(data / journal)) {
        EXPECT_EQ(mode(data / journal), 0600u) << journal;
      }
    }
  }
  ::umask(previous);
}

}  // namespace
}  // namespace qv::server::test
