/*
 * Routes a command line either to a background agent over its Unix socket or to a Cli in this
 * process, and starts and stops that agent. runCommandLine derives the socket path from the data
 * directory, and reachAgent turns it into an AgentLink after a peer check and a Hello/Info
 * exchange. runInAgent then sends one Run frame over that link and relays output and questions
 * until an Exit frame arrives. unlockInAgent puts a start in front: spawnAgent re-executes the
 * program, the new process reports through a pipe, and a fresh connection carries the unlock
 * command.
 */
#include "agent_client.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <sstream>
#include <thread>

#include "quorvane/crypto/crypto.hpp"

namespace qv::cli {
namespace {

// How long a started agent may take to listen (its crypto self-test and reading the store).
constexpr int START_WAIT_MS = 30'000;
// How long an agent may take to say who it is once it began.
constexpr int INFO_WAIT_MS = 5000;
// When the user is told that the agent is busy, and how long it is waited for.
constexpr int BUSY_NOTICE_MS = 2000;
// Counted from the end of the notice period, so an agent may stay silent for 2 s plus 15 min,
// 902,000 ms in all.
constexpr int BUSY_WAIT_MS = 15 * 60 * 1000;

// Whether a descriptor becomes readable (or closed) within the time.
bool waitReadable(int fd, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  for (;;) {
    const int ready = ::poll(&p, 1, timeoutMs);
    if (ready < 0 && errno == EINTR) continue;
    // A hangup or socket error also makes poll return a positive count, so a closed peer counts as
    // readable and the read that follows finds the end.
    return ready > 0;
  }
}

std::string text(const Json& object, std::string_view key) {
  const Json* value = object.find(key);
  return value != nullptr && value->isString() ? value->asString() : std::string();
}

// Kind is set to Serving before the server has been compared; runCommandLine changes it to
// OtherServer on a mismatch. Anything derived from std::exception thrown here makes reachAgent
// report no agent.
AgentStatus statusFrom(const Json& info, const std::filesystem::path& socket) {
  AgentStatus status;
  status.kind = AgentStatus::Kind::Serving;
  status.socket = socket.string();
  status.server = text(info, "server");
  if (const Json* pid = info.find("pid"); pid != nullptr && pid->isNumber())
    status.pid = static_cast<long>(pid->asNumber());
  if (const std::string at = text(info, "locksAt"); !at.empty()) status.locksAt = Timestamp::parse(at);
  return status;
}

// The current directory can have been deleted or be unreadable; "/" then keeps the request's path
// absolute.
std::string workingDirectory() {
  std::error_code error;
  const std::filesystem::path here = std::filesystem::current_path(error);
  return error ? std::string("/") : here.string();
}

// Reads the agent's word on its start from the pipe: "ok", "running" or "error: ...".
std::string readStartReport(int fd) {
  std::string report;
  // One fixed deadline for the whole report: signals and short reads shorten the time left instead
  // of restarting the 30 s. Reading ends at end of file, not at a newline, and a timeout returns
  // whatever has arrived. An empty report matches no word startAgent knows, so it becomes a
  // failure.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(START_WAIT_MS);
  char chunk[512];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    report.append(chunk, static_cast<std::size_t>(n));
  }
  return report;
}

// Starts an agent process (detached: a new session, its parent gone) and returns its report.
std::string spawnAgent(const CliOptions& options, const std::optional<std::string>& lockAfter) {
  // The data directory is made absolute because the agent changes to "/" before exec, where a
  // relative path would name another place.
  std::vector<std::string> words = {"quorvane-cli",
                                    "--server",
                                    options.server,
                                    "--data-dir",
                                    std::filesystem::absolute(options.dataDir).string(),
                                    "--key-store",
                                    options.keyStore,
                                    "--breach-service",
                                    options.breachService,
                                    "agent",
                                    "--ready-fd",
                                    "3"};
  if (lockAfter) {
    words.emplace_back("--lock-after");
    words.push_back(*lockAfter);
  }
  // These pointers refer to the strings inside words, so words must not grow after this. The array
  // is built before fork because the child may not allocate memory.
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  int report[2];
  // O_CLOEXEC keeps both original pipe ends from surviving exec; the copy that dup2 puts on
  // descriptor 3 lacks the flag and stays open.
  if (::pipe2(report, O_CLOEXEC) != 0) throw Failure(std::string("Cannot start the unlock agent: ") + std::strerror(errno));
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(report[0]);
    ::close(report[1]);
    throw Failure(std::string("Cannot start the unlock agent: ") + std::strerror(errno));
  }
  if (child == 0) {
    // Only async-signal-safe calls from here to exec.
    ::setsid();
    // The session leader exits at once, so the agent is not a leader and cannot acquire a
    // controlling terminal. It is also no longer this process's child, so nobody here has to reap
    // it.
    const pid_t agent = ::fork();
    if (agent != 0) ::_exit(agent < 0 ? 1 : 0);
    // Moved to 10 or above so that the dup2 calls on 0 to 2 cannot overwrite it. It also covers a
    // pipe end that is already 3: dup2(3, 3) would change nothing and leave close-on-exec set.
    // Descriptor 3 is filled last because /dev/null itself may have been opened there.
    const int pipeEnd = ::fcntl(report[1], F_DUPFD, 10);
    const int null = ::open("/dev/null", O_RDWR);
    if (pipeEnd < 0 || null < 0) ::_exit(126);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::dup2(pipeEnd, 3);
    ::close_range(4, ~0U, 0);
    if (::chdir("/") != 0) ::_exit(126);
    ::execv("/proc/self/exe", argv.data());
    ::_exit(127);
  }
  ::close(report[1]);
  // This reaps the middle process, which exits right after the second fork. Its status is not
  // examined: if that fork failed, the pipe closes without a word and the report is empty.
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // The parent's write end has to be closed by now; otherwise end of file would never come and
  // each start would last the full 30 s.
  std::string said = readStartReport(report[0]);
  ::close(report[0]);
  return said;
}

// Returns once an agent for this server is listening, started here or found running. It makes up
// to 50 attempts with 100 ms pauses, about 5 s of sleep plus the time of the starts themselves; a
// report other than "running" ends the loop at once.
void startAgent(const CliOptions& options, const std::optional<std::string>& lockAfter,
                const std::filesystem::path& socket) {
  // "running": another agent holds the data directory; it answers, or it is on its way out.
  for (int attempt = 0; attempt < 50; ++attempt) {
    const std::string report = spawnAgent(options, lockAfter);
    if (report == "ok") return;
    if (report.starts_with("error: ")) throw Failure(report.substr(7));
    if (report != "running") throw Failure("The unlock agent could not start.");
    // The link is dropped on return; the caller opens its own connection. An agent for another
    // server does not count, so the loop tries again.
    if (std::optional<AgentLink> link = reachAgent(socket); link && link->status.server == options.server) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  throw Failure("Another unlock agent holds this data directory and does not answer; try again.");
}

}  // namespace

// None and an exception mean different things to callers: after none, runCommandLine carries on in
// this process, while an exception ends the command.
std::optional<AgentLink> reachAgent(const std::filesystem::path& socket, std::ostream* notices) {
  Fd fd;
  try {
    // A path too long for a socket address throws here and is treated like a socket where nothing
    // listens.
    fd = connectSocket(socket);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!fd.valid()) return std::nullopt;
  // The password goes to this socket: only to a process of this user.
  const std::optional<uid_t> uid = peerUid(fd.get());
  if (!uid || !peerAllowed(*uid, ::geteuid())) return std::nullopt;
  if (!sendFrame(fd.get(), FrameType::Hello, {})) return std::nullopt;
  // The agent serves one command at a time: a busy one is waited for, never bypassed (it alone writes the
  // store while it runs). One that closes the connection unanswered is on its way out.
  if (!waitReadable(fd.get(), BUSY_NOTICE_MS)) {
    if (notices != nullptr)
      *notices << "Waiting for the unlock agent: it is running another command...\n" << std::flush;
    if (!waitReadable(fd.get(), BUSY_WAIT_MS))
      throw Failure("The unlock agent does not answer. Stop it (quorvane-cli status shows its pid) or try again.");
  }
  const std::optional<Frame> info = readFrame(fd.get(), INFO_WAIT_MS, 64 * 1024);
  if (!info || info->type != FrameType::Info) return std::nullopt;
  try {
    // The members are initialised left to right, so the descriptor is already in the link when the
    // JSON is parsed; if parsing throws, destroying that member closes the connection.
    return AgentLink{std::move(fd), statusFrom(unmarshal(info->payload), socket)};
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

int runInAgent(AgentLink& link, const std::string& command, const std::vector<std::string>& words, bool json,
               Terminal& terminal) {
  Json request = Json::object();
  request["command"] = command;
  Json list = Json::array();
  for (const std::string& word : words) list.push_back(word);
  request["words"] = std::move(list);
  request["json"] = json;
  // The agent's own directory is "/", so the caller's is sent along with the words.
  request["cwd"] = workingDirectory();
  // Whether a person answers the agent's questions here: confirmations need --yes otherwise.
  request["interactive"] = terminal.canAsk();
  if (!sendFrame(link.fd.get(), FrameType::Run, marshal(request))) {
    terminal.err() << "quorvane-cli " << command << ": the unlock agent went away; run the command again.\n";
    return 1;
  }
  for (;;) {
    // No time limit, since a command may run for long; a vanished agent ends the wait by closing
    // the connection.
    std::optional<Frame> frame = readFrame(link.fd.get(), -1);
    if (!frame) break;
    switch (frame->type) {
      case FrameType::Out:
        terminal.out().write(frame->payload.data(), static_cast<std::streamsize>(frame->payload.size()));
        break;
      case FrameType::Err:
        terminal.err().write(frame->payload.data(), static_cast<std::streamsize>(frame->payload.size()));
        terminal.err().flush();
        break;
      case FrameType::Ask:
      case FrameType::AskSecret: {
        // Output still buffered must appear before the question that refers to it.
        terminal.out().flush();
        std::optional<std::string> answer = frame->type == FrameType::AskSecret ? terminal.readSecret(frame->payload)
                                                                                : terminal.readLine(frame->payload);
        // Ended input is reported as NoAnswer, so the agent gets a reply either way.
        const bool sent = answer ? sendFrame(link.fd.get(), FrameType::Answer, *answer)
                                 : sendFrame(link.fd.get(), FrameType::NoAnswer, {});
        if (answer) wipe(*answer);
        // This leaves the switch, not the loop: the next read still picks up frames already
        // queued, such as Exit, or finds the end of the connection.
        if (!sent) break;
        continue;
      }
      case FrameType::Exit:
        terminal.out().flush();
        try {
          return std::stoi(frame->payload);
        } catch (const std::exception&) {
          return 1;
        }
      default:
        break;
    }
  }
  terminal.out().flush();
  terminal.err() << "quorvane-cli " << command << ": the unlock agent stopped before the command finished.\n";
  return 1;
}

int runCommandLine(const Command& command, const Invocation& call, Terminal& terminal) {
  AgentStatus agent;
  try {
    // With false the directory is not created: an ordinary command looks for an agent without
    // leaving anything behind.
    agent.socket = agentSocketPath(agentDirectory(false), call.options.dataDir).string();
  } catch (const std::exception&) {
    // An unusable runtime directory: no agent is trusted there; `unlock` says why.
  }
  if (!agent.socket.empty()) {
    std::optional<AgentLink> link;
    try {
      link = reachAgent(agent.socket, &terminal.err());
    } catch (const std::exception& e) {
      terminal.err() << "quorvane-cli " << command.name << ": " << e.what() << "\n";
      return 1;
    }
    if (link && link->status.server == call.options.server)
      return runInAgent(*link, command.name, call.words, call.options.json, terminal);
    // The status is kept for the Cli built below, while the link itself closes at the end of this
    // block, before the command runs.
    if (link) {
      agent = link->status;
      agent.kind = AgentStatus::Kind::OtherServer;
    }
  }
  std::unique_ptr<Cli> cli;
  // The Cli is built on the first call and reused afterwards, so a command that never asks for it
  // also skips the crypto self-test.
  return execute(command, call.words, call.options.json, terminal, [&]() -> Cli& {
    if (!cli) {
      cryptoSelfTest();
      cli = std::make_unique<Cli>(call.options, terminal);
      cli->setAgent(agent);
    }
    return *cli;
  });
}

int unlockInAgent(Cli& cli, const std::optional<std::string>& lockAfter) {
  const std::filesystem::path socket = agentSocketPath(agentDirectory(true), cli.options().dataDir);
  // The old agent has to go first: while it holds the data directory, a new one reports "running"
  // instead of starting.
  if (cli.agent().kind == AgentStatus::Kind::OtherServer) stopAgent(cli.agent());
  startAgent(cli.options(), lockAfter, socket);
  std::optional<AgentLink> link = reachAgent(socket);
  if (!link || link->status.server != cli.options().server) throw Failure("The unlock agent did not answer.");
  std::vector<std::string> words;
  // Repeated here although startAgent passed it too: an agent found already running never saw that
  // start option.
  if (lockAfter) words = {"--lock-after", *lockAfter};
  return runInAgent(*link, "unlock", words, cli.json(), cli.term());
}

// Does nothing when no agent can be reached. After the lock command it polls up to 50 times, 100
// ms apart, then returns in either case, so the sleeping takes at most about 5 s.
void stopAgent(const AgentStatus& status) {
  std::optional<AgentLink> link = reachAgent(status.socket);
  if (!link) return;
  // The lock command runs with empty input and discarded output, so nothing of it shows on the
  // user's terminal.
  std::istringstream noInput;
  std::ostringstream ignored;
  Terminal quiet(noInput, ignored, ignored, false);
  (void)runInAgent(*link, "lock", {}, false, quiet);
  // It stops listening before it locks: wait until it is gone.
  for (int attempt = 0; attempt < 50 && reachAgent(status.socket); ++attempt)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

}  // namespace qv::cli
