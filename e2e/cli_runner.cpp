/*
 * Starts the program as a child process, feeds its standard input through a pipe and sends its two
 * output streams to files in the scratch directory. Files let the parent read the error stream
 * while the program runs, and the child never blocks on a full output pipe. Input goes in a fixed
 * order: `before`, the mailed code, the answer of `respond`, then `input`. Runs sharing a scratch
 * directory must follow one another, as each overwrites the same two files.
 */
#include "cli_runner.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace qv::e2e {
namespace {

std::size_t mailCount(const std::filesystem::path& outbox) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(outbox)) ++n;
  return n;
}

// A file that cannot be opened reads as empty text.
std::string readAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

CliResult runCli(const ServerProcess& server, CliRun run) {
  // A program that ended early closed its input: writing to it must fail, not end the test.
  static const bool quietPipes = ::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
  (void)quietPipes;
  const auto outPath = run.scratch / "stdout";
  const auto errPath = run.scratch / "stderr";
  int in[2];
  if (::pipe(in) != 0) throw std::runtime_error("pipe");
  // Counted before the fork, so that even a mail sent at once counts as new.
  const std::size_t mailsBefore = mailCount(server.outbox());
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], 0);
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::close(in[0]);
    ::close(in[1]);
    if (run.inDirectory && ::chdir(run.scratch.c_str()) != 0) ::_exit(126);
    // The pointers refer to the strings in `run.words`; execv needs the closing null.
    std::vector<char*> argv;
    for (std::string& w : run.words) argv.push_back(w.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(in[0]);
  const auto send = [&](const std::string& text) {
    // A write may take only part of the text; an error, as when the program has ended, drops the
    // rest.
    for (std::size_t off = 0; off < text.size();) {
      const ssize_t n = ::write(in[1], text.data() + off, text.size() - off);
      if (n <= 0) break;
      off += static_cast<std::size_t>(n);
    }
  };
  send(run.before);
  std::string text;
  if (run.codeFor) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (mailCount(server.outbox()) <= mailsBefore && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    text = server.latestCode(*run.codeFor) + "\n";
  }
  int status = 0;
  bool ended = false;
  if (run.respond) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      if (std::optional<std::string> answer = run.respond(readAll(errPath))) {
        text += *answer;
        break;
      }
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        // The child is already reaped and `status` filled, so it must not be waited for again.
        ended = true;
        break;
      }
      if (std::chrono::steady_clock::now() > deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  text += run.input;
  // Closing the pipe afterwards gives the program end of input, so a further prompt fails instead
  // of hanging.
  if (!ended) send(text);
  ::close(in[1]);
  if (!ended) ::waitpid(pid, &status, 0);
  CliResult result;
  // A program killed by a signal has no exit status and yields -1.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = readAll(outPath);
  result.err = readAll(errPath);
  return result;
}

}  // namespace qv::e2e
