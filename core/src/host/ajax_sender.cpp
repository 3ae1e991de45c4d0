#include "quorvane/host/ajax_sender.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include <boost/asio/this_coro.hpp>

#include "quorvane/encoding/error.hpp"
#include "quorvane/encoding/json_simd.hpp"
#include "quorvane/encoding/json_writer.hpp"
#include "quorvane/encoding/translate.hpp"

namespace qv {
namespace {

// Bodies larger than this are parsed on the worker pool instead of the caller's event loop.
constexpr std::size_t OFFLOAD_PARSE_BYTES = 256 * 1024;

constexpr std::string_view CONNECTION_FAILED_TEXT =
    "The app could not establish a connection with our servers, please check your internet connection or try "
    "again later!";

// curl_global_init is not thread-safe; every sender goes through here first.
bool initCurl() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] { ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return ok;
}

// How an exchange ended: a complete HTTP answer (status and body) or none at all.
struct Outcome {
  bool answered = false;
  long status = 0;
  std::string body;
};

void wipe(std::string& text) noexcept {
  secureWipe(text.data(), text.size());
  text.clear();
}

// One exchange: the easy handle and everything it points to. Owned by the transfer thread once
// submitted; the caller's side only sees the posted progress and the posted outcome.
struct Transfer {
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  std::string body;
  std::string received;
  std::shared_ptr<RequestProgress> progress;
  asio::any_io_executor executor;
  // Delivers the outcome on `executor`; `keep` is released there too (the progress object must never be
  // destroyed on the transfer thread).
  std::function<void(Outcome, std::shared_ptr<RequestProgress> keep)> finish;
  ProgressCounts lastUpload;
  ProgressCounts lastDownload;
  // When a byte last moved; the transfer is given up after `stallLimit` without one.
  std::chrono::steady_clock::time_point lastActivity;
  std::chrono::steady_clock::duration stallLimit{};

  Transfer() = default;
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  ~Transfer() {
    if (easy != nullptr) curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
    wipe(body);
    wipe(received);
  }

  void deliver(Outcome outcome) {
    if (!finish) return;
    auto done = std::move(finish);
    finish = nullptr;
    done(std::move(outcome), std::move(progress));
  }
};

// Room kept behind a received body for the parser, which reads a padding's worth past the end.
constexpr std::size_t kParsePadding = 64;
// Announced lengths above this are not reserved up front (the body still arrives, growing as it comes).
constexpr curl_off_t kMaxReserve = curl_off_t{1} << 30;

std::size_t onData(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  if (transfer->received.empty()) {
    // The body's announced length is taken at once: growing a large answer step by step would hold it
    // twice at each step, and parsing it in place would copy it once more.
    curl_off_t length = -1;
    if (curl_easy_getinfo(transfer->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
        length > 0 && length <= kMaxReserve)
      transfer->received.reserve(static_cast<std::size_t>(length) + kParsePadding);
  }
  transfer->received.append(data, size * count);
  return size * count;
}

std::uint64_t nonNegative(curl_off_t value) { return value > 0 ? static_cast<std::uint64_t>(value) : 0; }

// Runs on the transfer thread: gives up a stalled transfer and posts changed counts to the caller's
// executor. libcurl calls it at least once a second while the transfer runs, moving or not.
int onProgress(void* user, curl_off_t downTotal, curl_off_t downNow, curl_off_t upTotal, curl_off_t upNow) {
  auto* transfer = static_cast<Transfer*>(user);
  const auto now = std::chrono::steady_clock::now();
  const ProgressCounts upload{nonNegative(upNow), nonNegative(upTotal)};
  const ProgressCounts download{nonNegative(downNow), nonNegative(downTotal)};
  const bool uploadChanged = upload != transfer->lastUpload;
  const bool downloadChanged = download != transfer->lastDownload;
  if (!uploadChanged && !downloadChanged) {
    // A non-zero return aborts the transfer, which then counts as unanswered.
    return now - transfer->lastActivity > transfer->stallLimit ? 1 : 0;
  }
  transfer->lastActivity = now;
  transfer->lastUpload = upload;
  transfer->lastDownload = download;
  if (!transfer->progress) return 0;
  asio::post(transfer->executor, [progress = transfer->progress, upload, download, uploadChanged, downloadChanged] {
    if (progress->finished()) return;
    if (uploadChanged) progress->setUploadProgress(upload);
    if (downloadChanged) progress->setDownloadProgress(download);
  });
  return 0;
}

// Sets up the easy handle; false when libcurl refuses (the exchange then fails as unanswered).
bool prepare(Transfer& t, const std::string& endpoint, const AjaxSenderOptions& options) {
  t.easy = curl_easy_init();
  if (t.easy == nullptr) return false;
  t.headers = curl_slist_append(t.headers, "Content-Type: application/json");
  t.headers = curl_slist_append(t.headers, "Accept: application/json");
  // No "Expect: 100-continue" round trip before large bodies.
  t.headers = curl_slist_append(t.headers, "Expect:");
  if (t.headers == nullptr) return false;
  const long stall = std::max<long>(1, static_cast<long>(options.stallLimit.count()));
  t.stallLimit = std::chrono::seconds(stall);
  bool ok = true;
  auto set = [&](CURLcode code) { ok = ok && code == CURLE_OK; };
  set(curl_easy_setopt(t.easy, CURLOPT_URL, endpoint.c_str()));
  set(curl_easy_setopt(t.easy, CURLOPT_PROTOCOLS_STR, "http,https"));
  set(curl_easy_setopt(t.easy, CURLOPT_NOSIGNAL, 1L));
  set(curl_easy_setopt(t.easy, CURLOPT_POST, 1L));
  set(curl_easy_setopt(t.easy, CURLOPT_POSTFIELDS, t.body.data()));
  set(curl_easy_setopt(t.easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.body.size())));
  set(curl_easy_setopt(t.easy, CURLOPT_HTTPHEADER, t.headers));
  set(curl_easy_setopt(t.easy, CURLOPT_WRITEFUNCTION, &onData));
  set(curl_easy_setopt(t.easy, CURLOPT_WRITEDATA, &t));
  set(curl_easy_setopt(t.easy, CURLOPT_NOPROGRESS, 0L));
  set(curl_easy_setopt(t.easy, CURLOPT_XFERINFOFUNCTION, &onProgress));
  set(curl_easy_setopt(t.easy, CURLOPT_XFERINFODATA, &t));
  set(curl_easy_setopt(t.easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connectTimeout.count())));
  // The progress callback watches for stalls to the second; libcurl's own (averaged) check is a backstop.
  set(curl_easy_setopt(t.easy, CURLOPT_LOW_SPEED_LIMIT, 1L));
  set(curl_easy_setopt(t.easy, CURLOPT_LOW_SPEED_TIME, stall));
  set(curl_easy_setopt(t.easy, CURLOPT_TCP_KEEPALIVE, 1L));
  return ok;
}

// Reads a body as a Response; nothing when it is not JSON or not a well-formed response. Wipes the body.
std::optional<Response> readResponse(std::string& body) {
  std::optional<Response> out;
  try {
    Response response;
    response.fromRaw(unmarshalInPlace(body));
    out = std::move(response);
  } catch (const std::exception&) {
    out.reset();
  }
  wipe(body);
  return out;
}

}  // namespace

// The transfer thread: one libcurl multi handle driving every exchange of this sender.
struct AjaxSender::Engine {
  CURLM* multi = nullptr;
  std::mutex mutex;
  std::vector<std::shared_ptr<Transfer>> incoming;
  bool stopping = false;
  // Only the transfer thread touches this.
  std::unordered_map<CURL*, std::shared_ptr<Transfer>> active;
  std::thread thread;

  Engine() {
    if (initCurl()) multi = curl_multi_init();
    if (multi != nullptr) thread = std::thread([this] { run(); });
  }

  ~Engine() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    if (multi != nullptr) curl_multi_wakeup(multi);
    if (thread.joinable()) thread.join();
    for (auto& t : incoming) t->deliver({});
    incoming.clear();
    if (multi != nullptr) curl_multi_cleanup(multi);
  }

  void submit(std::shared_ptr<Transfer> transfer) {
    {
      std::lock_guard lock(mutex);
      if (!stopping && multi != nullptr) {
        incoming.push_back(std::move(transfer));
        transfer = nullptr;
      }
    }
    if (transfer) {
      transfer->deliver({});
      return;
    }
    curl_multi_wakeup(multi);
  }

  void finished(CURL* easy, CURLcode result) {
    auto it = active.find(easy);
    if (it == active.end()) return;
    std::shared_ptr<Transfer> t = std::move(it->second);
    active.erase(it);
    curl_multi_remove_handle(multi, easy);
    Outcome outcome;
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    // A transfer that broke off (even after the status line) is as good as no answer at all.
    if (result == CURLE_OK && status > 0) {
      outcome.answered = true;
      outcome.status = status;
      outcome.body = std::move(t->received);
      t->received.clear();
    }
    t->deliver(std::move(outcome));
  }

  void run() {
    for (;;) {
      std::vector<std::shared_ptr<Transfer>> fresh;
      {
        std::lock_guard lock(mutex);
        if (stopping) break;
        fresh.swap(incoming);
      }
      for (auto& t : fresh) {
        t->lastActivity = std::chrono::steady_clock::now();
        if (curl_multi_add_handle(multi, t->easy) == CURLM_OK) active.emplace(t->easy, std::move(t));
        else t->deliver({});
      }
      int running = 0;
      curl_multi_perform(multi, &running);
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        CURL* easy = msg->easy_handle;
        CURLcode result = msg->data.result;
        finished(easy, result);
      }
      curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    for (auto& [easy, t] : active) {
      curl_multi_remove_handle(multi, easy);
      t->deliver({});
    }
    active.clear();
  }
};

AjaxSender::AjaxSender(std::string endpoint, AjaxSenderOptions options)
    : endpoint_(std::move(endpoint)), options_(options), engine_(std::make_unique<Engine>()) {}

AjaxSender::~AjaxSender() = default;

namespace {

// Hands a prepared transfer to the transfer thread (or fails it at once).
using Submit = std::function<void(std::shared_ptr<Transfer>)>;

Task<Response> exchange(Submit submit, std::shared_ptr<Transfer> transfer) {
  auto initiation = [submit = std::move(submit), transfer](auto handler) mutable {
    using Handler = decltype(handler);
    auto executor = asio::get_associated_executor(handler);
    transfer->executor = executor;
    auto shared = std::make_shared<Handler>(std::move(handler));
    transfer->finish = [shared, executor](Outcome outcome, std::shared_ptr<RequestProgress> keep) {
      asio::post(executor, [shared, outcome = std::move(outcome), keep = std::move(keep)]() mutable {
        Handler h = std::move(*shared);
        h(std::move(outcome));
      });
    };
    submit(std::move(transfer));
  };
  Outcome outcome =
      co_await asio::async_initiate<decltype(asio::use_awaitable), void(Outcome)>(std::move(initiation),
                                                                                 asio::use_awaitable);
  // The request's text is not needed any more: large uploads should not hold it through the answer.
  wipe(transfer->body);
  transfer->body.shrink_to_fit();
  if (!outcome.answered) throw Err(ErrorCode::FAILED_CONNECTION, translate(CONNECTION_FAILED_TEXT));
  std::optional<Response> response;
  if (outcome.body.size() > OFFLOAD_PARSE_BYTES) {
    auto work = [body = std::move(outcome.body)]() mutable { return readResponse(body); };
    response = co_await offload(std::move(work));
  } else {
    response = readResponse(outcome.body);
  }
  if (!response) throw Err(ErrorCode::SERVER_ERROR);
  co_return std::move(*response);
}

}  // namespace

Task<Response> AjaxSender::send(const Request& request, std::shared_ptr<RequestProgress> progress) {
  // Everything the exchange needs is taken now: the request may be gone by the time the task runs.
  auto transfer = std::make_shared<Transfer>();
  {
    JsonWriter text;
    request.writeJSON(text);
    transfer->body = text.str();
  }
  transfer->progress = std::move(progress);
  const bool prepared = prepare(*transfer, endpoint_, options_);
  Engine* engine = engine_.get();
  Submit submit = [engine, prepared](std::shared_ptr<Transfer> t) {
    if (prepared) engine->submit(std::move(t));
    else t->deliver({});
  };
  return exchange(std::move(submit), std::move(transfer));
}

}  // namespace qv
