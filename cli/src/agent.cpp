#include "agent.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

#include "agent_socket.hpp"
#include "quorvane/crypto/crypto.hpp"
#include "quorvane/host/sqlite_store.hpp"
#include "remote_terminal.hpp"

namespace qv::cli {
namespace {

using Clock = std::chrono::steady_clock;

// How long a peer may take to say what it wants.
constexpr int REQUEST_WAIT_MS = 5000;
// How often the agent looks whether another process wrote the store.
constexpr int STORE_CHECK_MS = 5000;
// How soon after a command the agent saves the usage data that command left (when an item was shown).
constexpr int USAGE_SAVE_MS = 1000;
// How long a started agent waits for the first unlock.
constexpr auto FIRST_UNLOCK_WAIT = std::chrono::seconds(60);

// The store's files as last written: another process's write changes it.
using StoreStamp = std::array<long long, 6>;

StoreStamp stampOf(const std::filesystem::path& dataDir) {
  StoreStamp stamp{};
  const std::filesystem::path db = dataDir / DATABASE_FILE_NAME;
  const std::string files[2] = {db.string(), db.string() + "-wal"};
  for (std::size_t i = 0; i < 2; ++i) {
    struct stat info {};
    if (::stat(files[i].c_str(), &info) != 0) continue;
    stamp[3 * i] = static_cast<long long>(info.st_ino);
    stamp[3 * i + 1] = static_cast<long long>(info.st_size);
    stamp[3 * i + 2] = static_cast<long long>(info.st_mtim.tv_sec) * 1'000'000'000LL + info.st_mtim.tv_nsec;
  }
  return stamp;
}

// A request as the program sent it.
struct Request {
  std::string command;
  std::vector<std::string> words;
  bool json = false;
  std::string cwd;
  bool interactive = false;
};

Request parseRequest(const std::string& payload) {
  const Json raw = unmarshal(payload);
  Request request;
  const Json* command = raw.find("command");
  const Json* words = raw.find("words");
  const Json* json = raw.find("json");
  const Json* cwd = raw.find("cwd");
  if (command == nullptr || words == nullptr || json == nullptr || cwd == nullptr || !words->isArray())
    throw Failure("malformed request");
  request.command = command->asString();
  for (const Json& word : words->asArray()) request.words.push_back(word.asString());
  request.json = json->asBool();
  request.cwd = cwd->asString();
  if (const Json* interactive = raw.find("interactive"); interactive != nullptr && interactive->isBool())
    request.interactive = interactive->asBool();
  return request;
}

void refuse(int fd, const std::string& message, int status) {
  (void)sendFrame(fd, FrameType::Err, "quorvane-cli: " + message + "\n");
  (void)sendFrame(fd, FrameType::Exit, std::to_string(status));
}

// The agent's state between commands.
class Agent {
 public:
  Agent(const Invocation& call, const std::vector<Command>& commands, int stopFd, std::optional<double> lockAfter,
        std::filesystem::path socket)
      : call_(call),
        commands_(commands),
        stopFd_(stopFd),
        lockAfter_(lockAfter),
        socket_(std::move(socket)),
        terminal_(stopFd),
        cli_(call.options, terminal_) {
    cli_.load();
    // Showing an item records its use; the agent saves that when idle rather than in every `show`.
    cli_.deferUsageSaves();
    stamp_ = stampOf(call_.options.dataDir);
    deadline_ = Clock::now() + FIRST_UNLOCK_WAIT;
    locksAt_ = Timestamp(Timestamp::now().millis() + std::chrono::milliseconds(FIRST_UNLOCK_WAIT).count());
  }

  ~Agent() {
    withdraw();
    saveUsage();
    cli_.app().lock();
  }

  Agent(const Agent&) = delete;
  Agent& operator=(const Agent&) = delete;

  [[nodiscard]] bool loggedIn() { return cli_.app().state().loggedIn(); }

  // Serves connections until it is time to lock.
  void run(int listenFd) {
    for (;;) {
      int wait = cli_.usageUnsaved() ? USAGE_SAVE_MS : STORE_CHECK_MS;
      if (deadline_) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline_ - Clock::now()).count();
        if (left <= 0) return;
        wait = static_cast<int>(std::min<long long>(wait, left));
      }
      pollfd waits[2] = {{listenFd, POLLIN, 0}, {stopFd_, POLLIN, 0}};
      const int ready = ::poll(waits, 2, wait);
      if (ready < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if ((waits[1].revents & POLLIN) != 0) return;
      if (ready == 0) {
        if (open()) {
          catchUp();
          if (!open()) return;
          saveUsage();
        }
        continue;
      }
      if ((waits[0].revents & POLLIN) == 0) continue;
      Fd connection(::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC));
      if (!connection.valid()) continue;
      const std::optional<uid_t> peer = peerUid(connection.get());
      if (!peer || !peerAllowed(*peer, ::geteuid())) continue;
      bool used = false;
      try {
        used = serve(connection.get());
      } catch (const std::exception&) {
        // A broken exchange ends that connection only.
      }
      connection = Fd();
      if (withdrawn_) return;
      if (used && open()) restartCountdown();
    }
  }

 private:
  [[nodiscard]] bool open() { return cli_.app().state().loggedIn() && !cli_.app().state().locked(); }

  // The countdown to the auto-lock: `--lock-after`, else the settings (none when auto-lock is off).
  void restartCountdown() {
    std::optional<double> seconds = lockAfter_;
    const Settings& settings = cli_.app().state().settings;
    if (!seconds && settings.autoLock && settings.autoLockDelay > 0) seconds = settings.autoLockDelay * 60;
    if (!seconds) {
      deadline_.reset();
      locksAt_.reset();
      return;
    }
    const auto delay = std::chrono::milliseconds(std::llround(*seconds * 1000));
    deadline_ = Clock::now() + delay;
    locksAt_ = Timestamp(Timestamp::now().millis() + delay.count());
  }

  [[nodiscard]] AgentStatus status() const {
    AgentStatus status;
    status.kind = AgentStatus::Kind::Serving;
    status.socket = socket_.string();
    status.pid = static_cast<long>(::getpid());
    status.server = call_.options.server;
    status.locksAt = locksAt_;
    return status;
  }

  [[nodiscard]] Json info() const {
    Json info = Json::object();
    info["server"] = call_.options.server;
    info["dataDir"] = call_.options.dataDir.string();
    info["pid"] = static_cast<long>(::getpid());
    info["locksAt"] = locksAt_ ? Json(locksAt_->toISOString()) : Json(nullptr);
    return info;
  }

  // Writes usage data that commands left unsaved, keeping the store's stamp as ours.
  void saveUsage() {
    if (!cli_.usageUnsaved()) return;
    catchUp();
    cli_.flushUsage();
    stamp_ = stampOf(call_.options.dataDir);
  }

  // Another process wrote the store (a command for another server, run without the agent): read it again.
  // Usage data not yet saved is dropped with the state it belonged to.
  void catchUp() {
    if (stampOf(call_.options.dataDir) == stamp_) return;
    cli_.dropUnsavedUsage();
    try {
      cli_.run(cli_.app().reload());
    } catch (const std::exception&) {
      cli_.app().lock();
    }
    stamp_ = stampOf(call_.options.dataDir);
  }

  // Stops taking connections: those that come later run without the agent.
  void withdraw() {
    if (withdrawn_) return;
    withdrawn_ = true;
    ::unlink(socket_.c_str());
  }

  // One connection: who the agent is, then at most one command. True when a command ran that counts as
  // use (everything but `status`).
  bool serve(int fd) {
    const std::optional<Frame> hello = readFrame(fd, REQUEST_WAIT_MS, 4096);
    if (!hello || hello->type != FrameType::Hello) return false;
    if (!sendFrame(fd, FrameType::Info, marshal(info()))) return false;
    const std::optional<Frame> frame = readFrame(fd, REQUEST_WAIT_MS, 1024 * 1024);
    if (!frame || frame->type != FrameType::Run) return false;
    Request request;
    try {
      request = parseRequest(frame->payload);
    } catch (const std::exception&) {
      refuse(fd, "the unlock agent received a malformed request", 2);
      return false;
    }
    const Command* command = findCommand(commands_, request.command);
    if (command == nullptr) {
      refuse(fd, "unknown command \"" + request.command + "\"", 2);
      return false;
    }
    // Files named relative to the program's working directory are found there.
    if (request.cwd.empty() || request.cwd.front() != '/' || ::chdir(request.cwd.c_str()) != 0) {
      refuse(fd, "the unlock agent cannot enter the working directory " + request.cwd, 1);
      return false;
    }
    const bool wasOpen = open();
    terminal_.attach(fd, request.interactive);
    catchUp();
    cli_.beginCommand(request.json);
    cli_.setAgent(status());
    const int result = execute(*command, request.words, request.json, terminal_, [this]() -> Cli& { return cli_; });
    if (result == 0 && request.command == "unlock") adoptLockAfter(*command, request.words);
    terminal_.detach();
    if (::chdir("/") != 0) {
      // The root is always there.
    }
    stamp_ = stampOf(call_.options.dataDir);
    // Locked or logged out (or the first unlock failed): later commands run without the agent. The socket
    // goes before the answer, so the next command cannot reach a departing agent.
    if (!open() && (wasOpen || request.command == "unlock")) withdraw();
    (void)sendFrame(fd, FrameType::Exit, std::to_string(result));
    return request.command != "status";
  }

  // `unlock --lock-after SECONDS` to a running agent changes its delay.
  void adoptLockAfter(const Command& command, const std::vector<std::string>& words) {
    try {
      const Args args(words, command.flags);
      if (const std::optional<std::string> seconds = args.value("lock-after")) lockAfter_ = parseLockAfter(*seconds);
    } catch (const std::exception&) {
      // The command itself has checked its words.
    }
  }

  const Invocation& call_;
  const std::vector<Command>& commands_;
  int stopFd_;
  std::optional<double> lockAfter_;
  std::filesystem::path socket_;
  RemoteTerminal terminal_;
  Cli cli_;
  StoreStamp stamp_{};
  std::optional<Clock::time_point> deadline_;
  std::optional<Timestamp> locksAt_;
  bool withdrawn_ = false;
};

}  // namespace

double parseLockAfter(const std::string& text) {
  std::size_t used = 0;
  long seconds = 0;
  try {
    seconds = std::stol(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used != text.size() || text.empty() || seconds < 1 || seconds > 86'400)
    throw UsageError("--lock-after takes whole seconds from 1 to 86400");
  return static_cast<double>(seconds);
}

int runAgent(const Invocation& call, const std::vector<Command>& commands) {
  int readyFd = -1;
  std::optional<double> lockAfter;
  for (std::size_t i = 0; i < call.words.size(); ++i) {
    const std::string& word = call.words[i];
    const bool hasValue = i + 1 < call.words.size();
    try {
      if (word == "--ready-fd" && hasValue)
        readyFd = std::stoi(call.words[++i]);
      else if (word == "--lock-after" && hasValue)
        lockAfter = parseLockAfter(call.words[++i]);
      else
        return 2;
    } catch (const std::exception&) {
      return 2;
    }
  }
  // The program that started the agent waits for one word on the ready descriptor.
  auto report = [&readyFd](const std::string& word) {
    if (readyFd < 0) return;
    if (::write(readyFd, word.data(), word.size()) < 0) {
      // The starter is gone; nothing to tell.
    }
    ::close(readyFd);
    readyFd = -1;
  };
  try {
    ::umask(077);
    // Stop requests arrive as a readable descriptor; blocked before any thread starts, so every thread
    // leaves them to it.
    sigset_t stops;
    ::sigemptyset(&stops);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaddset(&stops, signal);
    ::pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    const Fd stopFd(::signalfd(-1, &stops, SFD_CLOEXEC));
    if (!stopFd.valid()) throw Failure("Cannot watch for signals.");

    const std::filesystem::path socket = agentSocketPath(agentDirectory(true), call.options.dataDir);
    std::filesystem::path lockPath = socket;
    lockPath.replace_extension(".lock");
    // One agent per data directory: it holds this lock for its lifetime.
    const Fd lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock.valid()) throw Failure("Cannot open " + lockPath.string() + ".");
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
      report("running");
      return 0;
    }
    cryptoSelfTest();
    Agent agent(call, commands, stopFd.get(), lockAfter, socket);
    if (!agent.loggedIn()) throw Failure("Not logged in. Log in first: quorvane-cli login EMAIL");
    const Fd listener = listenSocket(socket);
    report("ok");
    agent.run(listener.get());
    return 0;
  } catch (const std::exception& e) {
    report(std::string("error: ") + e.what());
    return 1;
  }
}

}  // namespace qv::cli
