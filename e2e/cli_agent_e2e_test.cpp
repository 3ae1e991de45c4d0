// The unlock agent as a user meets it: the real quorvane-cli program against a real server, `unlock`
// once and later commands without the master password, until the agent locks. Plus the checks of its
// socket's access that need no second user.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "agent_socket.hpp"
#include "cli_runner.hpp"
#include "quorvane/encoding/json.hpp"
#include "server_process.hpp"
#include "test_support.hpp"

namespace qv::e2e {
namespace {

#define EXPECT_OK(result) \
  EXPECT_EQ((result).status, 0) << "stdout: " << (result).out << "\nstderr: " << (result).err

// Whether a process runs (a zombie left for its reaper does not).
bool alive(long pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

bool waitUntilGone(long pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (alive(pid) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return !alive(pid);
}

struct CliAgent : ::testing::Test {
  test::TempDir dir;
  ServerProcess server{QV_SERVER_BINARY, dir.path() / "server"};
  std::filesystem::path home = dir.path() / "alice";
  std::string email = "alice@example.org";
  std::string password = "correct horse battery";
  std::optional<std::string> savedRuntime;
  std::vector<long> agents;

  // Agents find their sockets under this test's own runtime directory.
  void SetUp() override {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) savedRuntime = runtime;
    std::filesystem::create_directories(dir.path() / "run");
    std::filesystem::permissions(dir.path() / "run", std::filesystem::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", (dir.path() / "run").c_str(), 1);
    std::filesystem::create_directories(home);
  }

  // No agent outlives its test.
  void TearDown() override {
    if (const std::optional<long> pid = agentPid()) agents.push_back(*pid);
    for (const long pid : agents) {
      if (!alive(pid)) continue;
      ::kill(static_cast<pid_t>(pid), SIGTERM);
      if (!waitUntilGone(pid, std::chrono::seconds(5))) ::kill(static_cast<pid_t>(pid), SIGKILL);
    }
    if (savedRuntime)
      ::setenv("XDG_RUNTIME_DIR", savedRuntime->c_str(), 1);
    else
      ::unsetenv("XDG_RUNTIME_DIR");
  }

  CliResult run(std::vector<std::string> args, const std::string& input = {}, bool mailed = false,
                bool inHome = false) const {
    CliRun run;
    run.words = {QV_CLI_BINARY, "--server", server.endpoint(), "--data-dir", (home / "data").string(),
                 "--password-stdin"};
    run.words.insert(run.words.end(), args.begin(), args.end());
    run.scratch = home;
    run.inDirectory = inHome;
    run.input = input;
    if (mailed) run.codeFor = email;
    return runCli(server, std::move(run));
  }

  void signup() {
    const CliResult r = run({"signup", email}, password + "\n" + password + "\n", true);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
  }

  // Starts the agent (remembered for the teardown).
  void unlock(const std::string& lockAfter = "60") {
    const CliResult r = run({"unlock", "--lock-after", lockAfter}, password + "\n");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::optional<long> pid = agentPid();
    ASSERT_TRUE(pid) << run({"--json", "status"}).out;
    agents.push_back(*pid);
  }

  [[nodiscard]] Json agentStatus() const {
    const Json status = run({"--json", "status"}).json();
    return *status.find("agent");
  }

  [[nodiscard]] std::optional<long> agentPid() const {
    const CliResult r = run({"--json", "status"});
    if (r.status != 0) return std::nullopt;
    const Json status = r.json();
    const Json* agent = status.find("agent");
    if (agent == nullptr || !agent->find("running")->asBool()) return std::nullopt;
    return static_cast<long>(agent->find("pid")->asNumber());
  }

  // A command that needs the keys, with no input at all: it succeeds only through the agent.
  void expectAsksForThePassword() const {
    const CliResult r = run({"--json", "list"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("Master password"), std::string::npos) << r.err;
  }
};

TEST_F(CliAgent, UnlockOnceThenCommandsNeedNoPassword) {
  signup();
  EXPECT_FALSE(agentStatus().find("running")->asBool());
  unlock();

  const Json status = run({"--json", "status"}).json();
  EXPECT_FALSE(status.find("locked")->asBool());
  const Json& agent = *status.find("agent");
  EXPECT_TRUE(agent.find("serving")->asBool());
  EXPECT_FALSE(agent.find("locksAt")->isNull());
  EXPECT_NE(run({"status"}).out.find("Unlock agent: running"), std::string::npos);

  // The socket and its directory are the user's alone.
  const std::filesystem::path socket = agent.find("socket")->asString();
  EXPECT_EQ(socket.parent_path(), dir.path() / "run" / "quorvane");
  struct stat info {};
  ASSERT_EQ(::stat(socket.c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  ASSERT_EQ(::stat(socket.parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);

  // No master password on any input: a concealed field is still asked for, through the agent.
  const CliResult added = run({"--json", "add", "--name", "Mail", "--template", "web", "--field",
                               "Username=alice@mail.example", "--field", "Password=?"},
                              "s3cret-pass\n");
  EXPECT_OK(added);
  EXPECT_EQ(added.err.find("Master password"), std::string::npos) << added.err;
  const std::string id = added.json().find("id")->asString();
  ASSERT_EQ(run({"--json", "list"}).json().asArray().size(), 1u);
  EXPECT_OK(run({"edit", id.substr(0, 8), "--set", "Username=alice@new.example"}));
  const Json shown = run({"--json", "show", id, "--reveal"}).json();
  EXPECT_EQ(shown.find("fields")->asArray()[0].find("value")->asString(), "alice@new.example");
  EXPECT_EQ(shown.find("fields")->asArray()[1].find("value")->asString(), "s3cret-pass");

  // Failures come back as they would without the agent.
  const CliResult missing = run({"--json", "show", "no-such-item"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.json().find("error"), nullptr) << missing.out;
  EXPECT_EQ(run({"--json", "list", "--bogus"}).status, 2);

  // Files named relative to the working directory are found there, not in the agent's.
  std::ofstream(home / "notes.txt") << "line one\nline two\n";
  EXPECT_OK(run({"attach", "add", id, "notes.txt"}, {}, false, true));
  const CliResult got = run({"attach", "get", id, "notes.txt", "--out", "-"});
  EXPECT_OK(got);
  EXPECT_EQ(got.out, "line one\nline two\n");

  // An item shown last: the agent keeps its use for a quiet moment, and writes it on its way out at the latest.
  const std::string bank = run({"--json", "add", "--name", "Bank"}).json().find("id")->asString();
  EXPECT_OK(run({"show", bank}));

  // `lock` stops it: the socket goes, the next command asks again, and what the agent wrote is in the
  // store for commands without it.
  const long pid = agents.back();
  EXPECT_OK(run({"lock"}));
  EXPECT_TRUE(waitUntilGone(pid, std::chrono::seconds(5)));
  EXPECT_FALSE(std::filesystem::exists(socket));
  EXPECT_FALSE(agentStatus().find("running")->asBool());
  expectAsksForThePassword();
  const Json after = run({"--json", "show", id}, password + "\n").json();
  EXPECT_EQ(after.find("fields")->asArray()[0].find("value")->asString(), "alice@new.example");
  EXPECT_EQ(after.find("attachments")->asArray().size(), 1u);
  EXPECT_EQ(run({"--json", "list", "--recent"}, password + "\n").json().asArray().size(), 2u);
}

TEST_F(CliAgent, EveryWayOfLockingStopsTheAgent) {
  signup();
  struct Case {
    std::string name;
    std::function<void(long pid)> lock;
  } cases[] = {
      {"lock", [&](long) { EXPECT_OK(run({"lock"})); }},
      {"SIGTERM", [&](long pid) { ::kill(static_cast<pid_t>(pid), SIGTERM); }},
      {"auto-lock", [&](long) {}},
      {"logout", [&](long) { EXPECT_OK(run({"logout"})); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    unlock(c.name == "auto-lock" ? "3" : "60");
    const long pid = agents.back();
    if (c.name != "auto-lock") {
      EXPECT_OK(run({"--json", "list"}));
    }
    c.lock(pid);
    EXPECT_TRUE(waitUntilGone(pid, std::chrono::seconds(10)));
    EXPECT_FALSE(agentStatus().find("running")->asBool());
    if (c.name != "logout") expectAsksForThePassword();
  }
  EXPECT_FALSE(run({"--json", "status"}).json().find("loggedIn")->asBool());
}

TEST_F(CliAgent, AFailedUnlockLeavesNoAgent) {
  const CliResult notLoggedIn = run({"unlock"}, password + "\n");
  EXPECT_EQ(notLoggedIn.status, 1);
  EXPECT_NE(notLoggedIn.err.find("Not logged in"), std::string::npos) << notLoggedIn.err;
  signup();
  const CliResult wrong = run({"--json", "unlock"}, "wrong password\n");
  EXPECT_EQ(wrong.status, 1);
  EXPECT_EQ(wrong.json().find("error")->find("code")->asString(), "decryption_failed") << wrong.out;
  EXPECT_EQ(run({"unlock", "--lock-after", "soon"}).status, 2);
  EXPECT_FALSE(agentStatus().find("running")->asBool());
  // A second unlock hands over to the running agent.
  unlock();
  const CliResult again = run({"unlock"});
  EXPECT_OK(again);
  EXPECT_NE(again.out.find("Already unlocked"), std::string::npos) << again.out;
  EXPECT_EQ(agentStatus().find("pid")->asNumber(), static_cast<double>(agents.back()));
}

TEST_F(CliAgent, ABusyAgentIsWaitedForNotBypassed) {
  signup();
  unlock();
  // A command in the agent that waits for its answer keeps the agent busy.
  const std::filesystem::path socket = agentStatus().find("socket")->asString();
  cli::Fd busy = cli::connectSocket(socket);
  ASSERT_TRUE(busy.valid());
  ASSERT_TRUE(cli::sendFrame(busy.get(), cli::FrameType::Hello, {}));
  ASSERT_TRUE(cli::readFrame(busy.get(), 5000));
  Json request = Json::object();
  request["command"] = "add";
  Json words = Json::array();
  for (const char* word : {"--name", "Slow", "--field", "Password=?"}) words.push_back(std::string(word));
  request["words"] = std::move(words);
  request["json"] = false;
  request["cwd"] = home.string();
  ASSERT_TRUE(cli::sendFrame(busy.get(), cli::FrameType::Run, marshal(request)));
  std::optional<cli::Frame> question = cli::readFrame(busy.get(), 10000);
  ASSERT_TRUE(question);
  ASSERT_EQ(question->type, cli::FrameType::AskSecret) << question->payload;

  // Meanwhile another command waits for the agent instead of opening the store itself.
  CliResult listed;
  std::thread other([&] { listed = run({"--json", "list"}); });
  // The agent is answered once the waiting command has said that it waits (after 2 s), however slowly
  // the machine starts it.
  const auto noticed = [&] {
    std::ifstream errors(home / "stderr");
    const std::string text((std::istreambuf_iterator<char>(errors)), std::istreambuf_iterator<char>());
    return text.find("Waiting for the unlock agent") != std::string::npos;
  };
  for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
       !noticed() && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(cli::sendFrame(busy.get(), cli::FrameType::Answer, "hunter22"));
  for (std::optional<cli::Frame> frame; (frame = cli::readFrame(busy.get(), 10000)) && frame->type != cli::FrameType::Exit;) {
  }
  other.join();
  EXPECT_OK(listed);
  EXPECT_NE(listed.err.find("Waiting for the unlock agent"), std::string::npos) << listed.err;
  ASSERT_EQ(listed.json().asArray().size(), 1u) << listed.out;
}

// The checks of the agent's access that a second user would otherwise be needed for.
TEST(AgentAccess, OnlyTheAgentsOwnUserIsServed) {
  struct Case {
    uid_t peer, self;
    bool allowed;
  } cases[] = {{1000, 1000, true}, {0, 0, true}, {0, 1000, false}, {1000, 0, false}, {1001, 1000, false}};
  for (const Case& c : cases)
    EXPECT_EQ(cli::peerAllowed(c.peer, c.self), c.allowed) << c.peer << " to the agent of " << c.self;
}

TEST(AgentAccess, SocketsLiveInAPrivateDirectoryOnePerDataDirectory) {
  test::TempDir dir;
  const std::optional<std::string> saved =
      std::getenv("XDG_RUNTIME_DIR") ? std::optional<std::string>(std::getenv("XDG_RUNTIME_DIR")) : std::nullopt;
  ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
  const std::filesystem::path agents = dir.path() / "quorvane";
  // Not made by a mere look; made closed to others when needed; an open one of ours is closed again.
  EXPECT_EQ(cli::agentDirectory(false), agents);
  EXPECT_FALSE(std::filesystem::exists(agents));
  EXPECT_EQ(cli::agentDirectory(true), agents);
  std::filesystem::permissions(agents, std::filesystem::perms::all);
  EXPECT_THROW((void)cli::agentDirectory(false), Failure) << "a look trusts no directory others can enter";
  (void)cli::agentDirectory(true);
  struct stat info {};
  ASSERT_EQ(::stat(agents.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  // Another user's directory in its place is refused (only root can make one to test with).
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(agents.c_str(), 4242, 4242), 0);
    EXPECT_THROW((void)cli::agentDirectory(true), Failure);
  }

  std::filesystem::create_directories(dir.path() / "data" / "sub");
  const auto socket = cli::agentSocketPath(agents, dir.path() / "data");
  EXPECT_EQ(socket.parent_path(), agents);
  EXPECT_EQ(cli::agentSocketPath(agents, dir.path() / "data" / "sub" / ".."), socket);
  EXPECT_NE(cli::agentSocketPath(agents, dir.path() / "data" / "sub"), socket);
  if (saved)
    ::setenv("XDG_RUNTIME_DIR", saved->c_str(), 1);
  else
    ::unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
}  // namespace qv::e2e
