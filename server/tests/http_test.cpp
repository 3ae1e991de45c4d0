// The HTTP front end of the real program: the endpoint path, methods, and cross-origin answers only for
// the configured origins.

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server_process.hpp"
#include "test_support.hpp"

namespace qv::server::test {
namespace {

using qv::e2e::ServerProcess;

// Starts the real server program on a temporary directory and drives it over HTTP with libcurl.
// request() collects the status, raw header text and body of one exchange, and the test compares
// them with fixed values. The exchanges share the server process but no connection or session.
// Each operation is sent unsigned, so a 401 shows that the request passed the HTTP layer and
// reached the session check, while 404, 405 and 400 mark the earlier stops.
struct HttpResult {
  long status = 0;
  std::string headers;
  std::string body;
  // Searches the whole header block for a substring, case-sensitively. A bare header name matches
  // whatever its value, which the checks for absence rely on.
  [[nodiscard]] bool hasHeader(const std::string& line) const { return headers.find(line) != std::string::npos; }
};

// libcurl may deliver the data in several chunks, so this appends. Returning fewer bytes than were
// offered would make libcurl abort the transfer.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

HttpResult request(const std::string& method, const std::string& url, const std::string& body,
                   const std::vector<std::string>& headers) {
  HttpResult result;
  CURL* curl = curl_easy_init();
  curl_slist* list = nullptr;
  for (const auto& h : headers) list = curl_slist_append(list, h.c_str());
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  // libcurl keeps only the pointer to the body, so the string must live until the transfer ends.
  if (method == "POST") curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result.body);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &result.headers);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
  // After a failed transfer the status stays 0, which no expectation accepts.
  if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
  curl_slist_free_all(list);
  curl_easy_cleanup(curl);
  return result;
}

TEST(Http, EndpointMethodsAndCrossOriginAnswers) {
  qv::test::TempDir dir;
  ServerProcess server(QV_SERVER_BINARY, dir.path(), {"--allow-origin", "quorvane://app"});
  const std::string url = server.endpoint();
  // Cutting the 7 characters of "server/" keeps the slash before them, so other paths can be
  // appended directly.
  const std::string base = url.substr(0, url.size() - std::string("server/").size());
  const std::string body = R"({"method":"getAccount","params":[],"device":{}})";

  // The desktop's origin gets the preflight and the answer; another origin gets neither.
  const HttpResult preflight = request("OPTIONS", url, "", {"Origin: quorvane://app", "Access-Control-Request-Method: POST"});
  EXPECT_EQ(preflight.status, 204);
  EXPECT_TRUE(preflight.hasHeader("Access-Control-Allow-Origin: quorvane://app"));
  EXPECT_TRUE(preflight.hasHeader("Access-Control-Allow-Methods: POST, OPTIONS"));
  const HttpResult foreign = request("OPTIONS", url, "", {"Origin: https://evil.example"});
  EXPECT_FALSE(foreign.hasHeader("Access-Control-Allow-Origin"));
  const HttpResult allowed = request("POST", url, body, {"Origin: quorvane://app", "Content-Type: application/json"});
  EXPECT_EQ(allowed.status, 401);
  // The error answer needs this header too, or a browser would hide the error from the page.
  EXPECT_TRUE(allowed.hasHeader("Access-Control-Allow-Origin: quorvane://app"));
  EXPECT_EQ(allowed.body, R"({"result":null,"error":{"code":"invalid_session","message":"This operation needs a session."}})");
  EXPECT_FALSE(request("POST", url, body, {"Origin: https://evil.example"}).hasHeader("Access-Control-Allow-Origin"));

  // Any path ending in /server/ is the endpoint; others are not; only POST runs operations.
  const std::vector<std::string> json = {"Content-Type: application/json"};
  EXPECT_EQ(request("POST", base + "api/v1/server/", body, json).status, 401);
  EXPECT_EQ(request("POST", base + "server", body, {}).status, 404);
  EXPECT_EQ(request("POST", base + "index.html", body, {}).status, 404);
  EXPECT_EQ(request("GET", url, "", {}).status, 405);
  EXPECT_EQ(request("POST", url, "{", json).status, 400);
}

}  // namespace
}  // namespace qv::server::test
