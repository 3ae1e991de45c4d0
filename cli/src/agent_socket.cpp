/*
 * Provides the socket path, the connections and the message format that a program and its agent
 * share. Both sides must derive the path through agentDirectory and agentSocketPath; listenSocket
 * then binds it, and connectSocket reaches it. A message is one type byte, a four-byte big-endian
 * length and the payload, and sendFrame and readFrame loop over partial transfers through writeAll
 * and readAll. A failed transfer can stop in the middle of a message, so the connection is of no
 * use for further messages after it.
 */
#include "agent_socket.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "quorvane/crypto/crypto.hpp"
#include "quorvane/encoding/encoding.hpp"
#include "quorvane/encoding/error.hpp"
#include "terminal.hpp"

namespace qv::cli {
namespace {

// A directory of ours that nobody else can enter; made when missing (and `create`), its mode tightened
// when it is ours.
void ensurePrivateDirectory(const std::filesystem::path& dir, bool create) {
  // An existing entry is accepted at this point and judged by the checks below.
  if (create && ::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    throw Failure("Cannot make the agent directory " + dir.string() + ": " + std::strerror(errno));
  struct stat info {};
  // lstat does not follow a symbolic link, so a link put in the directory's place fails the
  // S_ISDIR test.
  if (::lstat(dir.c_str(), &info) != 0) {
    // A missing directory is fine for a caller that only looks: no agent can be listening in it.
    if (!create && errno == ENOENT) return;
    throw Failure("Cannot read the agent directory " + dir.string() + ": " + std::strerror(errno));
  }
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
    throw Failure("The agent directory " + dir.string() +
                  " is not a directory of yours; remove it or set XDG_RUNTIME_DIR.");
  // Mode 0755 & 077 gives 055, so others have access: with create it is narrowed to 0700, without
  // create it is refused and left unchanged.
  if ((info.st_mode & 077) != 0 && (!create || ::chmod(dir.c_str(), 0700) != 0))
    throw Failure("Cannot close the agent directory " + dir.string() + " to others: " + std::strerror(errno));
}

bool writeAll(int fd, const char* data, std::size_t size) noexcept {
  while (size > 0) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return; a SIGPIPE would by default
    // end the process.
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Reads exactly `size` bytes, each wait at most `timeoutMs`.
bool readAll(int fd, char* data, std::size_t size, int timeoutMs) noexcept {
  while (size > 0) {
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, timeoutMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    const ssize_t n = ::recv(fd, data, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

sockaddr_un addressOf(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  // The >= keeps room for the terminating zero that is copied too: with Linux's 108-byte field the
  // longest path has 107 bytes.
  if (text.size() >= sizeof(address.sun_path))
    throw Failure("The agent socket's path is too long: " + text + " (set XDG_RUNTIME_DIR to a shorter path).");
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

}  // namespace

bool peerAllowed(uid_t peer, uid_t self) noexcept { return peer == self; }

std::optional<uid_t> peerUid(int fd) noexcept {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  // The kernel recorded these credentials when the connection was made; the peer does not supply
  // them in a message.
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials)
    return std::nullopt;
  return credentials.uid;
}

std::filesystem::path agentDirectory(bool create) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat info {};
  // A relative, missing or non-directory value is ignored in favour of the /tmp path.
  if (runtime != nullptr && *runtime == '/' && ::stat(runtime, &info) == 0 && S_ISDIR(info.st_mode)) {
    const std::filesystem::path dir = std::filesystem::path(runtime) / "quorvane";
    ensurePrivateDirectory(dir, create);
    return dir;
  }
  const std::filesystem::path dir = "/tmp/quorvane-" + std::to_string(::geteuid());
  ensurePrivateDirectory(dir, create);
  return dir;
}

std::filesystem::path agentSocketPath(const std::filesystem::path& directory, const std::filesystem::path& dataDir) {
  std::error_code ignored;
  // Resolves links and dots, so different spellings of one directory lead to the same agent; the
  // last parts of the path need not exist yet.
  const std::string canonical = std::filesystem::weakly_canonical(std::filesystem::absolute(dataDir), ignored).string();
  const Bytes digest = getCryptoProvider().hash(stringToBytes(canonical), HashParams("SHA-256"));
  // 16 bytes become 32 hex digits, so the file name is always 6 + 32 + 5 = 43 characters, however
  // long the data directory's path is.
  return directory / ("agent-" + bytesToHex(BytesView(digest.data(), 16)) + ".sock");
}

Frame::~Frame() { wipe(payload); }

bool sendFrame(int fd, FrameType type, std::string_view payload) noexcept {
  if (payload.size() > MAX_FRAME_PAYLOAD) return false;
  const auto size = static_cast<std::uint32_t>(payload.size());
  // A payload of 300 bytes (0x12C) gives the length bytes 0, 0, 1, 44.
  const char header[5] = {static_cast<char>(type), static_cast<char>(size >> 24), static_cast<char>(size >> 16),
                          static_cast<char>(size >> 8), static_cast<char>(size)};
  return writeAll(fd, header, sizeof header) && writeAll(fd, payload.data(), payload.size());
}

std::optional<Frame> readFrame(int fd, int timeoutMs, std::size_t limit) {
  // Unsigned bytes matter: a signed one of 0x80 or more would be sign-extended and spoil the
  // length. The bytes 0, 0, 1, 44 give 256 + 44 = 300.
  unsigned char header[5];
  if (!readAll(fd, reinterpret_cast<char*>(header), sizeof header, timeoutMs)) return std::nullopt;
  const std::size_t size = (std::size_t{header[1]} << 24) | (std::size_t{header[2]} << 16) |
                           (std::size_t{header[3]} << 8) | std::size_t{header[4]};
  // Checked before the payload is allocated, so an announced length alone cannot claim the memory.
  if (size > limit) return std::nullopt;
  Frame frame(static_cast<FrameType>(header[0]), std::string(size, '\0'));
  if (!readAll(fd, frame.payload.data(), size, timeoutMs)) return std::nullopt;
  return frame;
}

Fd& Fd::operator=(Fd&& other) noexcept {
  // Without this test, a self-move would close the descriptor and then keep its number.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

Fd::~Fd() {
  if (fd_ >= 0) ::close(fd_);
}

int Fd::release() noexcept {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

Fd connectSocket(const std::filesystem::path& path) {
  const sockaddr_un address = addressOf(path);
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return {};
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return {};
  return fd;
}

Fd listenSocket(const std::filesystem::path& path) {
  const sockaddr_un address = addressOf(path);
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) throw Failure(std::string("Cannot make a socket: ") + std::strerror(errno));
  ::unlink(path.c_str());
  // Made closed to others from the start, not narrowed after binding.
  const mode_t saved = ::umask(077);
  const int bound = ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
  // Saved at once, because later calls may change errno before the message is built.
  const int error = errno;
  ::umask(saved);
  if (bound != 0) throw Failure("Cannot listen on " + path.string() + ": " + std::strerror(error));
  if (::chmod(path.c_str(), 0600) != 0 || ::listen(fd.get(), 16) != 0)
    throw Failure("Cannot listen on " + path.string() + ": " + std::strerror(errno));
  return fd;
}

}  // namespace qv::cli
