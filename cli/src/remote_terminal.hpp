#pragma once
// The terminal of a command that runs in the unlock agent: its output goes back through the agent's
// socket to the program that asked for the command, and its questions are answered from that program's
// terminal.

#include <optional>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "agent_socket.hpp"
#include "terminal.hpp"

namespace qv::cli {

/// Bytes written to it go out as messages of one kind, in pieces of at most 16 KiB; wiped once sent.
class FrameBuffer final : public std::streambuf {
 public:
  explicit FrameBuffer(FrameType type);
  ~FrameBuffer() override;
  FrameBuffer(const FrameBuffer&) = delete;
  FrameBuffer& operator=(const FrameBuffer&) = delete;
  /// Where the messages go from now on (negative: nowhere).
  void attach(int fd) noexcept;
  /// Whether the peer went away (what is written is then dropped).
  [[nodiscard]] bool broken() const noexcept { return broken_; }

 protected:
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  void send() noexcept;
  FrameType type_;
  std::vector<char> buffer_;
  int fd_ = -1;
  bool broken_ = false;
  bool interactive_ = false;
};

// The streams exist before the Terminal that refers to them.
struct RemoteStreams {
  FrameBuffer outBuffer{FrameType::Out};
  FrameBuffer errBuffer{FrameType::Err};
  std::ostream outStream{&outBuffer};
  std::ostream errStream{&errBuffer};
  std::istringstream noInput;
};

/// A terminal on the other end of an agent connection.
class RemoteTerminal final : private RemoteStreams, public Terminal {
 public:
  /// `stopFd`: while it is readable, questions are not waited for (the agent is stopping).
  explicit RemoteTerminal(int stopFd = -1);
  /// Serves a command on a connection: output and questions go there until `detach`. `interactive`:
  /// a person answers the questions at the other end.
  void attach(int fd, bool interactive);
  /// Sends what is left of the output and lets go of the connection.
  void detach();
  /// Whether the connection broke while the command ran.
  [[nodiscard]] bool broken() const noexcept { return broken_ || outBuffer.broken() || errBuffer.broken(); }

  [[nodiscard]] std::optional<std::string> readLine(const std::string& prompt) override;
  [[nodiscard]] std::optional<std::string> readSecret(const std::string& prompt) override;
  [[nodiscard]] bool canAsk() const override { return interactive_; }

 private:
  std::optional<std::string> ask(FrameType type, const std::string& prompt);
  int stopFd_;
  int fd_ = -1;
  bool broken_ = false;
  bool interactive_ = false;
};

}  // namespace qv::cli
