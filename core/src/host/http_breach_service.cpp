/*
 * Fetches a range of breach data over HTTP with libcurl. A prefix is validated and put behind the
 * base URL, the blocking transfer runs through offload while the coroutine waits, and the write
 * callback gathers the answer up to a cap. Only a complete answer with a 2xx status is returned,
 * as raw text for the caller to parse. A bad prefix is a CLIENT_ERROR, a broken transfer
 * FAILED_CONNECTION, and an oversized answer or another status SERVER_ERROR.
 */
#include "quorvane/host/http_breach_service.hpp"

#include <curl/curl.h>

#include <memory>
#include <string>
#include <utility>

#include "quorvane/encoding/error.hpp"

namespace qv {
namespace {

// Largest answer accepted: real ones are tens of kilobytes.
constexpr std::size_t kMaxBody = 4u * 1024u * 1024u;

// The flag tells an abort by the cap apart from any other failed transfer.
struct Body {
  std::string text;
  bool tooLarge = false;
};

std::size_t onData(char* data, std::size_t size, std::size_t count, void* user) {
  auto* body = static_cast<Body*>(user);
  const std::size_t n = size * count;
  // Checked before appending, so the text never outgrows the cap; landing on it exactly is
  // accepted.
  if (body->text.size() + n > kMaxBody) {
    body->tooLarge = true;
    return 0;  // stops the transfer
  }
  body->text.append(data, n);
  return n;
}

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};

std::string fetch(const std::string& url, const HttpBreachServiceOptions& options) {
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) fail(ErrorCode::FAILED_CONNECTION, "Failed to connect to the password breach service.");
  Body body;
  CURL* h = easy.get();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // Keeps libcurl from using signals for its timeouts, which would not suit a process with several
  // threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &onData);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connectTimeout.count()));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count()));
  curl_easy_setopt(h, CURLOPT_USERAGENT, "Quorvane");
  const CURLcode code = curl_easy_perform(h);
  // Has to come before the look at `code`: the cap's abort makes the transfer fail too, and would
  // be reported as a lost connection.
  if (body.tooLarge) fail(ErrorCode::SERVER_ERROR, "The password breach service sent an answer that is too large.");
  if (code != CURLE_OK)
    fail(ErrorCode::FAILED_CONNECTION, "Failed to connect to the password breach service.");
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  // Redirects are not followed, so a 302 ends here as an error as well.
  if (status < 200 || status >= 300)
    fail(ErrorCode::SERVER_ERROR, "The password breach service answered with status " + std::to_string(status) + ".");
  return std::move(body.text);
}

// One blocking transfer on the worker pool per request.
class HttpBreachService final : public BreachService {
 public:
  HttpBreachService(std::string baseUrl, HttpBreachServiceOptions options)
      : baseUrl_(std::move(baseUrl)), options_(options) {
    if (baseUrl_.empty() || baseUrl_.back() != '/') baseUrl_.push_back('/');
  }

  Task<std::string> range(std::string prefix) override {
    // Only five hexadecimal digits ever leave the machine.
    if (prefix.size() != 5 || prefix.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
      fail(ErrorCode::CLIENT_ERROR, "Invalid digest prefix.");
    // The job carries its own copies of the URL and options, so it does not reach into this object
    // from the worker.
    auto work = [url = baseUrl_ + "range/" + prefix, options = options_] { return fetch(url, options); };
    co_return co_await offload(std::move(work));
  }

 private:
  std::string baseUrl_;
  HttpBreachServiceOptions options_;
};

}  // namespace

std::shared_ptr<BreachService> makeHttpBreachService(std::string baseUrl, HttpBreachServiceOptions options) {
  return std::make_shared<HttpBreachService>(std::move(baseUrl), options);
}

}  // namespace qv
