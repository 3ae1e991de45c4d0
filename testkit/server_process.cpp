/*
 * Runs a server as a child process and talks to it only through files and signals. The constructor
 * calls start(), which forks, sends the child's output to files under the data directory and polls
 * one of them until the ready line gives the endpoint and port. That port is kept, so restart(),
 * which is kill() then start(), comes back at the same address. OutboxPrompt answers code prompts
 * by calling latestCode(), which polls the outbox directory for mail.
 */
#include "server_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace qv::e2e {

// outbox_ is built from the member dir_, not the moved-from parameter, so dir_ must stay declared
// before outbox_.
ServerProcess::ServerProcess(std::filesystem::path binary, std::filesystem::path dir, std::vector<std::string> extra)
    : binary_(std::move(binary)), dir_(std::move(dir)), outbox_(dir_ / "outbox"), extra_(std::move(extra)) {
  std::filesystem::create_directories(outbox_);
  start();
}

ServerProcess::~ServerProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    // Allows up to 50 x 100 ms, about 5 seconds, for a clean exit. Once the child is reaped, the
    // next waitpid returns -1 rather than 0, so kill() runs only for a child that is still alive.
    for (int i = 0; i < 50 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (::waitpid(pid_, &status, WNOHANG) == 0) kill();
  }
}

void ServerProcess::start() {
  const std::filesystem::path log = dir_ / "server.out";
  // A ready line left by an earlier run would otherwise match before the new child has opened its
  // log.
  std::filesystem::remove(log);
  // A restart listens where the server listened before, so clients keep their address.
  const std::string listen = "127.0.0.1:" + (port_.empty() ? std::string("0") : port_);
  std::vector<std::string> args{binary_.string(), "--listen", listen, "--data-dir", (dir_ / "data").string(),
                                "--mail", "outbox:" + outbox_.string()};
  args.insert(args.end(), extra_.begin(), extra_.end());
  std::vector<char*> argv;
  // The pointers refer into the strings of args, so args must not change from here until execv.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string errLog = (dir_ / "server.err").string();
  const pid_t parent = ::getpid();
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("cannot start the server");
  if (pid_ == 0) {
    // The server dies with the test, even when the test itself is killed.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, no death signal would come; the changed parent
    // id reveals that case.
    if (::getppid() != parent) ::_exit(1);
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Appending keeps the error output of earlier runs, while server.out starts afresh each time.
    const int err = ::open(errLog.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (out < 0 || err < 0) ::_exit(1);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  // The ready line names the bound address.
  const std::regex ready(R"(listening on (http://127\.0\.0\.1:([0-9]+)/server/))");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    std::smatch m;
    const std::string s = text.str();
    if (std::regex_search(s, m, ready)) {
      endpoint_ = m[1];
      port_ = m[2];
      return;
    }
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      // The child is already reaped, so its id is cleared to keep later calls from signalling a
      // reused one.
      pid_ = -1;
      throw std::runtime_error("the server exited at start");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  throw std::runtime_error("the server did not start");
}

void ServerProcess::kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
}

void ServerProcess::restart() {
  kill();
  start();
}

std::string ServerProcess::log() const {
  std::string text;
  for (const char* name : {"server.out", "server.err"}) {
    std::ifstream in(dir_ / name);
    std::stringstream s;
    s << in.rdbuf();
    text += s.str();
  }
  return text;
}

std::string ServerProcess::latestCode(const std::string& email) const {
  const std::regex code(R"(code is: ([0-9]{6}))");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    // Mail files are named by time and sequence, so the greatest name is the newest mail.
    std::filesystem::path newest;
    for (const auto& entry : std::filesystem::directory_iterator(outbox_)) {
      std::ifstream in(entry.path());
      std::stringstream text;
      text << in.rdbuf();
      if (text.str().find("To: " + email + "\r\n") == std::string::npos &&
          text.str().find("To: " + email + "\n") == std::string::npos)
        continue;
      if (newest.empty() || entry.path().filename() > newest.filename()) newest = entry.path();
    }
    if (!newest.empty()) {
      std::ifstream in(newest);
      std::stringstream text;
      text << in.rdbuf();
      std::smatch m;
      const std::string s = text.str();
      // If the newest mail holds no code, polling continues until the 10 seconds are up.
      if (std::regex_search(s, m, code)) return m[1];
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  throw std::runtime_error("no code was mailed to " + email);
}

Task<std::optional<std::string>> OutboxPrompt::askForCode(const AuthPromptRequest& request) {
  ++asked;
  if (cancel) co_return std::nullopt;
  std::string email;
  // The address is named in the prompt's text.
  const std::regex address(R"(([^ ]+@[^ !]+))");
  std::smatch m;
  if (std::regex_search(request.text, m, address)) email = m[1];
  co_return server_.latestCode(email);
}

}  // namespace qv::e2e
