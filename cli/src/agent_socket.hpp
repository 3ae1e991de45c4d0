#pragma once
// Where the unlock agent listens and how its peers talk to it: a Unix socket in a directory only the
// user can enter, framed messages, and the check that a peer is the agent's own user.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qv::cli {

/// Whether a peer of the agent's socket may use it: only the agent's own user.
[[nodiscard]] bool peerAllowed(uid_t peer, uid_t self) noexcept;
/// The user id of a connected Unix socket's peer; none when the system does not say.
[[nodiscard]] std::optional<uid_t> peerUid(int fd) noexcept;

/// The directory of the user's agent sockets: $XDG_RUNTIME_DIR/quorvane, or /tmp/quorvane-UID without a
/// runtime directory. Made (0700) when missing and `create`; fails when it is not a directory of this user that
/// others can neither enter nor list.
[[nodiscard]] std::filesystem::path agentDirectory(bool create);
/// The agent's socket for a data directory, in `directory`: named after the SHA-256 of the data
/// directory's canonical path.
[[nodiscard]] std::filesystem::path agentSocketPath(const std::filesystem::path& directory,
                                                    const std::filesystem::path& dataDir);

/// The kinds of messages between a program and the agent.
enum class FrameType : char {
  Hello = 'H',      // program → agent: who are you (empty)
  Info = 'I',       // agent → program: JSON {server, dataDir, pid, locksAt}
  Run = 'R',        // program → agent: JSON {command, words, json, cwd}
  Answer = 'L',     // program → agent: the line the user answered
  NoAnswer = 'N',   // program → agent: the input ended
  Out = 'O',        // agent → program: bytes for the standard output
  Err = 'E',        // agent → program: bytes for the standard error
  Ask = 'A',        // agent → program: a question (the prompt), answered with a line
  AskSecret = 'P',  // agent → program: the same, read without echo
  Exit = 'X',       // agent → program: the command's exit status (decimal); the last message
};

/// One message. Its text is wiped when it goes away (answers carry passwords).
struct Frame {
  FrameType type = FrameType::Hello;
  std::string payload;
  Frame() = default;
  Frame(FrameType t, std::string p) : type(t), payload(std::move(p)) {}
  Frame(Frame&& other) noexcept = default;
  Frame& operator=(Frame&& other) noexcept = default;
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;
  ~Frame();
};

/// The largest payload a reader accepts.
inline constexpr std::size_t MAX_FRAME_PAYLOAD = 16 * 1024 * 1024;

/// Sends one message; false when the peer is gone.
bool sendFrame(int fd, FrameType type, std::string_view payload) noexcept;
/// Reads one message, waiting at most `timeoutMs` (negative: without limit); none at the end of the
/// connection, on a timeout, a failure or a payload over `limit`.
[[nodiscard]] std::optional<Frame> readFrame(int fd, int timeoutMs, std::size_t limit = MAX_FRAME_PAYLOAD);

/// A file descriptor, closed when dropped.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) noexcept : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd();
  [[nodiscard]] int get() const noexcept { return fd_; }
  [[nodiscard]] bool valid() const noexcept { return fd_ >= 0; }
  int release() noexcept;

 private:
  int fd_ = -1;
};

/// Connects to a socket; invalid when nothing listens there (or it is not a socket).
[[nodiscard]] Fd connectSocket(const std::filesystem::path& path);
/// Listens on a new socket at `path` (an old file there is replaced), readable and writable by the
/// user only (0600).
[[nodiscard]] Fd listenSocket(const std::filesystem::path& path);

}  // namespace qv::cli
