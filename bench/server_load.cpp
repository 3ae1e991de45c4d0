// Load generator for quorvane-server: 32 sessions (by default) send signed requests over keep-alive
// connections; requests per second and latency percentiles for getAccount, getVault and updateVault
// with a 10,000-item vault, and the same client fetching a static file of getAccount's answer size
// from nginx for comparison.
//
//   quorvane-server-load --server-bin PATH [--sessions 32] [--seconds 10] [--items 10000] [--nginx PATH]
//                       [--only getAccount|getVault|updateVault] [--workers N (the server's)]

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>

#include "quorvane/app/app.hpp"
#include "quorvane/app/platform.hpp"
#include "quorvane/encoding/encoding.hpp"
#include "quorvane/host/ajax_sender.hpp"
#include "server_process.hpp"
#include "synthetic.hpp"

// POSIX leaves this declaration to the program; it hands the current environment to the spawned
// nginx.
extern char** environ;

namespace {

using namespace qv;
using Clock = std::chrono::steady_clock;

// The host must be a numeric IPv4 address, because Connection converts it with inet_pton and does
// no name lookup.
struct Endpoint {
  std::string host = "127.0.0.1";
  int port = 0;
  std::string path;
};

Endpoint parseEndpoint(const std::string& url) {
  // http://127.0.0.1:PORT/path
  Endpoint e;
  const auto hostStart = url.find("://") + 3;
  const auto colon = url.find(':', hostStart);
  const auto slash = url.find('/', colon);
  e.host = url.substr(hostStart, colon - hostStart);
  e.port = std::stoi(url.substr(colon + 1, slash - colon - 1));
  e.path = url.substr(slash);
  return e;
}

// One keep-alive HTTP/1.1 connection with blocking reads and writes.
class Connection {
 public:
  explicit Connection(const Endpoint& endpoint) : endpoint_(endpoint) { open(); }
  ~Connection() {
    if (fd_ >= 0) ::close(fd_);
  }
  // The object owns its descriptor; a copy would close it a second time.
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Sends one request and returns the answer's status and body.
  std::pair<int, std::string> exchange(const std::string& method, const std::string& body) {
    // Requests and answers alternate strictly: the answer is read completely before the next
    // request can be sent, so nothing is pipelined.
    std::string request =
        method + " " + endpoint_.path + " HTTP/1.1\r\nHost: " + endpoint_.host +
        "\r\nConnection: keep-alive\r\nContent-Type: application/json\r\nAccept: application/json\r\n";
    // Only a POST announces a length, so the body passed with any other method must be empty.
    if (method == "POST") request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    request += "\r\n";
    request += body;
    writeAll(request);
    return readResponse();
  }

 private:
  void open() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(endpoint_.port));
    ::inet_pton(AF_INET, endpoint_.host.c_str(), &addr.sin_addr);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
      throw std::runtime_error("connect failed");
    // Turns off Nagle's algorithm, so that small segments are not held back and waiting for
    // acknowledgements does not show up in the latencies.
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  void writeAll(const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
      // The kernel may accept only part of the data, hence the loop. MSG_NOSIGNAL turns a write to
      // a closed connection into an error return instead of a SIGPIPE that would end the process.
      const ssize_t n = ::send(fd_, data.data() + done, data.size() - done, MSG_NOSIGNAL);
      if (n <= 0) throw std::runtime_error("send failed");
      done += static_cast<std::size_t>(n);
    }
  }
  bool fill() {
    char chunk[65536];
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    // Zero means that the peer closed the connection and a negative value an error; the callers
    // treat both alike and throw.
    if (n <= 0) return false;
    buffer_.append(chunk, static_cast<std::size_t>(n));
    return true;
  }
  std::pair<int, std::string> readResponse() {
    std::size_t headerEnd;
    while ((headerEnd = buffer_.find("\r\n\r\n")) == std::string::npos)
      if (!fill()) throw std::runtime_error("connection closed");
    const std::string head = buffer_.substr(0, headerEnd);
    // In "HTTP/1.1 200 OK" the three digits of the status start at offset 9.
    const int status = std::stoi(head.substr(9, 3));
    // Header names are case-insensitive, so the search runs on a lowercase copy. Lowercasing keeps
    // every offset, so a position found there is valid in head as well.
    std::string lower = head;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    const auto cl = lower.find("content-length:");
    if (cl == std::string::npos) throw std::runtime_error("no content length");
    // The 15 characters of "content-length:" are skipped, and stoul ignores the blank after them.
    // An answer without this header, such as a chunked one, is refused above.
    const std::size_t length = std::stoul(head.substr(cl + 15));
    // The 4 is the blank line that ends the header: with the header ending at 120 and 500 bytes of
    // body, the answer takes 624 bytes.
    const std::size_t total = headerEnd + 4 + length;
    while (buffer_.size() < total)
      if (!fill()) throw std::runtime_error("connection closed");
    std::string body = buffer_.substr(headerEnd + 4, length);
    // Removes just this answer; bytes received beyond it stay in the buffer for the next call.
    buffer_.erase(0, total);
    return {status, std::move(body)};
  }

  Endpoint endpoint_;
  int fd_ = -1;
  std::string buffer_;
};

struct Figures {
  std::size_t requests = 0;
  std::size_t failures = 0;
  double seconds = 0;
  // Both percentiles are in milliseconds, whereas the duration above is in seconds.
  double p50 = 0, p99 = 0;
};

// Runs `workers` threads for `seconds`, each calling `work(index, connection)` in a loop.
Figures hammer(const Endpoint& endpoint, int workers, double seconds,
               const std::function<bool(int, Connection&)>& work) {
  // Each thread appends to its own vector and the outer one is never resized while they run, so no
  // lock is needed.
  std::vector<std::vector<double>> latencies(static_cast<std::size_t>(workers));
  std::atomic<std::size_t> failures{0};
  const auto start = Clock::now();
  const auto deadline = start + std::chrono::duration<double>(seconds);
  std::vector<std::thread> threads;
  for (int w = 0; w < workers; ++w) {
    threads.emplace_back([&, w] {
      Connection connection(endpoint);
      // The deadline is checked only between requests, so one already under way is finished and
      // counted. The duration is therefore measured after the join and not taken from the
      // argument.
      while (Clock::now() < deadline) {
        const auto t0 = Clock::now();
        const bool ok = work(w, connection);
        latencies[static_cast<std::size_t>(w)].push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        // A failed request still counts as a request and its latency enters the percentiles.
        if (!ok) ++failures;
      }
    });
  }
  for (auto& t : threads) t.join();
  Figures f;
  f.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::vector<double> all;
  for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
  std::sort(all.begin(), all.end());
  f.requests = all.size();
  f.failures = failures;
  if (!all.empty()) {
    f.p50 = all[all.size() / 2];
    // With 1,000 sorted samples this picks index 990. The upper bound keeps the index inside the
    // vector.
    f.p99 = all[std::min(all.size() - 1, static_cast<std::size_t>(static_cast<double>(all.size()) * 0.99))];
  }
  return f;
}

void report(const std::string& name, const Figures& f) {
  std::printf("%-28s %9.0f req/s   p50 %8.2f ms   p99 %8.2f ms   (%zu requests, %zu failed)\n", name.c_str(),
              static_cast<double>(f.requests) / f.seconds, f.p50, f.p99, f.requests, f.failures);
  // Shows each result at once, even when the output goes to a pipe or file.
  std::fflush(stdout);
}

// A client with its session, for signing requests.
struct Signer {
  Session session;
  DeviceInfo device;
  std::string vaultText;  // the main vault's raw form, for updateVault
  std::string vaultId;
  // Sent with the next updateVault and replaced by the one in the server's answer.
  std::string revision;

  // The canonical request text, assembled directly (the generator must cost little next to the server).
  std::string body(const std::string& method, const Json& params) const {
    // The device text is built on first use and then reused. This unlocked cache works because
    // each worker thread uses only the Signer with its own index.
    if (deviceText.empty()) deviceText = marshal(device.toRaw());
    RequestAuthentication auth;
    Request probe;
    // The session signs a throwaway request holding the same parameters that are written out
    // below; only the resulting authentication is kept.
    probe.params = params;
    session.authenticate(probe);
    auth = *probe.auth;
    std::string out = "{\"method\":";
    appendQuoted(out, method);
    out += ",\"params\":";
    marshalTo(out, params);
    out += ",\"device\":";
    out += deviceText;
    out += ",\"auth\":{\"session\":";
    appendQuoted(out, auth.session);
    // The time and the Base64 signature contain no characters that JSON has to escape, so they are
    // appended as they are, unlike the method and the session.
    out += ",\"time\":\"" + auth.time.toISOString() + "\",\"signature\":\"" + bytesToBase64(auth.signature) +
           "\",\"kind\":\"requestauthentication\",\"version\":\"4.0.0\"},\"kind\":\"request\",\"version\":"
           "\"4.0.0\"}";
    return out;
  }
  mutable std::string deviceText;
};

template <class T>
T runOn(asio::io_context& loop, Task<T> task) {
  // An optional, so that T needs no default constructor.
  std::optional<T> result;
  std::exception_ptr failure;
  bool done = false;
  auto wrapper = [](Task<T> inner, std::optional<T>& out) -> Task<void> { out = co_await std::move(inner); };
  asio::co_spawn(loop, wrapper(std::move(task), result), [&](std::exception_ptr e) {
    failure = e;
    done = true;
  });
  // A loop that ran out of work in an earlier call stays stopped until it is restarted; without
  // this, run_one would return at once and the wait below would spin.
  loop.restart();
  // Keeps run_one blocking while the task waits for something that the loop does not count as
  // work.
  auto guard = asio::make_work_guard(loop);
  while (!done) loop.run_one();
  // Must come before the result is read, which is empty if the task threw.
  if (failure) std::rethrow_exception(failure);
  return std::move(*result);
}

// Wraps the task into one that returns a dummy int, so that the template above can run it; an
// optional of void cannot exist.
void runOn(asio::io_context& loop, Task<void> task) {
  auto wrapper = [](Task<void> inner) -> Task<int> {
    co_await std::move(inner);
    co_return 0;
  };
  (void)runOn(loop, wrapper(std::move(task)));
}

// Signs up one account, fills its main vault and keeps what signing needs.
Signer prepare(const e2e::ServerProcess& server, int index, int items) {
  // The loop, the client and its in-memory storage live only for this call; what the load phase
  // needs is copied into the Signer.
  asio::io_context loop;
  AppOptions options;
  options.sender = std::make_shared<AjaxSender>(server.endpoint());
  auto prompt = std::make_shared<e2e::OutboxPrompt>(server);
  options.prompt = prompt;
  options.storage = std::make_shared<MemoryStorage>();
  // A low iteration count keeps the key derivation cheap while many accounts are prepared; none of
  // this is measured.
  options.kdfIterations = 1000;
  options.minLoginIterations = 1000;
  App app(loop.get_executor(), options);
  runOn(loop, app.load());
  // The index gives every account its own address.
  const std::string email = "load" + std::to_string(index) + "@example.org";
  AuthRequestOptions verify;
  verify.email = email;
  verify.authenticatorIndex = 0;
  const AuthRequestResult verified = runOn(loop, app.auth().authenticate(verify));
  runOn(loop, app.signup(email, "load password", "Load", verified.token));
  const std::string vaultId = app.mainVault()->id;
  if (items > 0) {
    VaultItemCollection collection;
    collection.fromJSON(bench::syntheticCollectionText(items));
    std::vector<VaultItem> list(collection.begin(), collection.end());
    runOn(loop, app.addItems(std::move(list), vaultId));
    // Lets work that the client started in the background finish before the revision and the vault
    // text are read below; an outdated revision would be sent with the first update.
    runOn(loop, app.idle());
  }
  Signer signer;
  signer.session = *app.state().session;
  signer.device = app.state().device;
  signer.vaultId = vaultId;
  const Vault* vault = app.mainVault();
  signer.revision = vault->revision;
  signer.vaultText = vault->toJSON();
  return signer;
}

// Takes the last revision in the text, or returns an empty string if there is none. In
// {"id":"v","revision":"r7"} the key is found at 10, the value starts at 22 and ends before 24,
// giving r7.
std::string findRevision(const std::string& body) {
  const std::string key = "\"revision\":\"";
  const auto at = body.rfind(key);
  if (at == std::string::npos) return {};
  const auto end = body.find('"', at + key.size());
  return body.substr(at + key.size(), end - at - key.size());
}

// nginx serving one static file, started for the comparison.
double nginxRate(const std::filesystem::path& nginx, const std::filesystem::path& dir, std::size_t size,
                 int workers, double seconds) {
  const std::filesystem::path www = dir / "www";
  std::filesystem::create_directories(www);
  std::filesystem::create_directories(dir / "tmp");
  // Only the size of the file matters: it has as many bytes as a getAccount answer.
  std::ofstream(www / "answer.json") << std::string(size, 'x');
  // A free port: bind to 0, read it, close.
  int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&addr), &len);
  const int port = ntohs(addr.sin_port);
  ::close(probe);
  const std::string d = dir.string();
  // With "daemon off" nginx stays the direct child, so the pid from the spawn can be signalled and
  // waited for. The temporary paths point into the run's directory, so no system directory has to
  // be writable. The very high keepalive_requests stops nginx from closing a connection after a
  // number of requests, which Connection would report as an error.
  std::ofstream(dir / "nginx.conf") << (::geteuid() == 0 ? "user root;\n" : "")
                                    << "daemon off;\nworker_processes auto;\npid " << d
                                    << "/nginx.pid;\nerror_log " << d
                                    << "/error.log;\nevents { worker_connections 1024; }\n"
                                    << "http { access_log off; client_body_temp_path " << d
                                    << "/tmp; proxy_temp_path " << d << "/tmp; fastcgi_temp_path " << d
                                    << "/tmp; uwsgi_temp_path " << d << "/tmp; scgi_temp_path " << d
                                    << "/tmp; keepalive_requests 100000000; server { listen 127.0.0.1:"
                                    << port << "; root " << www.string() << "; } }\n";
  std::vector<std::string> args{nginx.string(), "-c", (dir / "nginx.conf").string(), "-p", d};
  std::vector<char*> argv;
  // These pointers refer to the strings in args, which must stay unchanged until the spawn; the
  // list ends with a null pointer.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  // A rate of 0 tells the caller that there is nothing to compare with.
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return 0;
  Endpoint endpoint{"127.0.0.1", port, "/answer.json"};
  // nginx needs a moment before it listens: up to 100 attempts, 50 ms apart, give it about five
  // seconds.
  for (int i = 0; i < 100; ++i) {
    try {
      Connection probeConnection(endpoint);
      break;
    } catch (...) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  const Figures f = hammer(endpoint, workers, seconds,
                           [&](int, Connection& c) { return c.exchange("GET", {}).first == 200; });
  report("nginx static file", f);
  ::kill(pid, SIGQUIT);
  // SIGQUIT asks nginx to finish gracefully; waiting for its exit reaps the child before main
  // deletes the directory it uses.
  int status = 0;
  ::waitpid(pid, &status, 0);
  return static_cast<double>(f.requests) / f.seconds;
}

}  // namespace

int main(int argc, char** argv) {
  std::string serverBin;
  std::string nginx = "/usr/sbin/nginx";
  int sessions = 32, items = 10000;
  double seconds = 10;
  std::vector<std::string> serverArgs;
  std::string only;  // one operation to measure alone (for profiling); empty measures all
  // Options are read in pairs: an unknown one is skipped together with its value, and a last
  // argument without a value is ignored.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--server-bin")
      serverBin = argv[i + 1];
    else if (arg == "--sessions")
      sessions = std::stoi(argv[i + 1]);
    else if (arg == "--seconds")
      seconds = std::stod(argv[i + 1]);
    else if (arg == "--items")
      items = std::stoi(argv[i + 1]);
    else if (arg == "--nginx")
      nginx = argv[i + 1];
    else if (arg == "--only")
      only = argv[i + 1];
    else if (arg == "--workers")
      serverArgs = {"--workers", argv[i + 1]};
  }
  if (serverBin.empty()) {
    std::cerr << "usage: quorvane-server-load --server-bin PATH [--sessions 32] [--seconds 10] [--items "
                 "10000] [--nginx PATH] [--only getAccount|getVault|updateVault] [--workers N]\n";
    return 2;
  }
  // The process id keeps the directories of simultaneous runs apart.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("qv-load-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  int rc = 0;
  try {
    // Declared inside the try block, so the server object is destroyed before the directory is
    // removed at the end, also after an exception.
    e2e::ServerProcess server(serverBin, dir / "server", serverArgs);
    const Endpoint endpoint = parseEndpoint(server.endpoint());
    std::printf("Preparing %d accounts with %d-item vaults...\n", sessions, items);
    std::fflush(stdout);
    std::vector<Signer> signers;
    // Worker w later uses signers[w], so there must be one account per session.
    for (int i = 0; i < sessions; ++i) signers.push_back(prepare(server, i, items));

    const auto wanted = [&](const char* name) { return only.empty() || only == name; };
    // Printed before each phase so that a profiler can be attached to the server for it.
    const auto announce = [&](const char* name) {
      if (!only.empty())
        std::printf("Measuring %s (server pid %d)...\n", name, static_cast<int>(server.pid()));
      std::fflush(stdout);
    };

    // Stays empty if getAccount is not measured; the nginx comparison is then skipped.
    std::optional<Figures> account;
    if (wanted("getAccount")) {
      announce("getAccount");
      account = hammer(endpoint, sessions, seconds, [&](int w, Connection& c) {
        const auto [status, body] =
            c.exchange("POST", signers[static_cast<std::size_t>(w)].body("getAccount", Json::array()));
        // An answer with status 200 can still carry an error, so the body is searched as well.
        return status == 200 && body.find("\"error\"") == std::string::npos;
      });
      report("getAccount", *account);
    }

    if (wanted("getVault")) {
      announce("getVault");
      const Figures getVault = hammer(endpoint, sessions, seconds, [&](int w, Connection& c) {
        const Signer& s = signers[static_cast<std::size_t>(w)];
        const auto [st, body] = c.exchange("POST", s.body("getVault", Json(Json::Array{Json(s.vaultId)})));
        return st == 200;
      });
      report("getVault (" + std::to_string(items) + " items)", getVault);
    }

    if (wanted("updateVault")) {
      announce("updateVault");
      const Figures updateVault = hammer(endpoint, sessions, seconds, [&](int w, Connection& c) {
        Signer& s = signers[static_cast<std::size_t>(w)];
        // The stored text is parsed again for every request, and its revision replaced. This
        // client-side work is part of the measured latency.
        Json vault = unmarshal(s.vaultText);
        vault.asObject().set("revision", Json(s.revision));
        const auto [st, body] =
            c.exchange("POST", s.body("updateVault", Json(Json::Array{std::move(vault)})));
        if (st != 200) return false;
        // Updates of one vault form a chain: each sends the revision from the previous answer.
        // After a failed request the old one is kept.
        s.revision = findRevision(body);
        return true;
      });
      report("updateVault (" + std::to_string(items) + " items)", updateVault);
    }

    if (account) {
      const double accountRate = static_cast<double>(account->requests) / account->seconds;
      const auto [status, sample] =
          Connection(endpoint).exchange("POST", signers[0].body("getAccount", Json::array()));
      (void)status;
      if (std::filesystem::exists(nginx)) {
        std::printf("getAccount answer: %zu bytes\n", sample.size());
        // Same number of connections and same duration as for getAccount, so that the two rates
        // can be divided.
        const double staticRate = nginxRate(nginx, dir / "nginx", sample.size(), sessions, seconds);
        if (staticRate > 0)
          std::printf("getAccount / nginx static file: %.2f (target at least 0.33)\n",
                      accountRate / staticRate);
      } else {
        std::printf("nginx not found at %s: no comparison\n", nginx.c_str());
      }
    }
  } catch (const std::exception& e) {
    std::cerr << "quorvane-server-load: " << e.what() << "\n";
    rc = 1;
  }
  std::error_code ec;
  // The overload with an error code does not throw, so a failed cleanup leaves the exit status as
  // it is.
  std::filesystem::remove_all(dir, ec);
  return rc;
}
