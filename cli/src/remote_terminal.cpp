/*
 * Carries a command's output and questions over a connection as frames. Writing to either stream
 * fills a FrameBuffer, which sends when it is full or flushed; ask flushes both, sends the
 * question and blocks until an answer, a stop or a timeout. A failed send or question sets a
 * broken flag that lasts until the next attach.
 */
#include "remote_terminal.hpp"

#include <poll.h>

#include <cerrno>

namespace qv::cli {
namespace {

// How long a question waits for the user's answer.
constexpr int ANSWER_WAIT_MS = 10 * 60 * 1000;
// How long the rest of an answer may take once it began.
constexpr int ANSWER_READ_MS = 5000;

// volatile keeps the compiler from dropping writes to memory that is not read again.
void wipeBytes(char* data, std::size_t size) noexcept {
  volatile char* p = data;
  for (std::size_t i = 0; i < size; ++i) p[i] = 0;
}

}  // namespace

FrameBuffer::FrameBuffer(FrameType type) : type_(type), buffer_(16 * 1024) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

FrameBuffer::~FrameBuffer() { wipeBytes(buffer_.data(), buffer_.size()); }

void FrameBuffer::attach(int fd) noexcept {
  // Runs before the switch, so pending bytes go to the old connection, or are just wiped when
  // there was none.
  send();
  fd_ = fd;
  broken_ = false;
}

void FrameBuffer::send() noexcept {
  const auto size = static_cast<std::size_t>(pptr() - pbase());
  if (size > 0 && fd_ >= 0 && !broken_ && !sendFrame(fd_, type_, std::string_view(pbase(), size))) broken_ = true;
  // Output may hold revealed secrets.
  wipeBytes(pbase(), size);
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

FrameBuffer::int_type FrameBuffer::overflow(int_type c) {
  send();
  // send has emptied the buffer, so there is room for `c`; with eof the call is only a flush.
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

int FrameBuffer::sync() {
  send();
  // Success even after a failed send, so the stream stays usable; the loss shows in broken().
  return 0;
}

RemoteTerminal::RemoteTerminal(int stopFd) : Terminal(noInput, outStream, errStream, false), stopFd_(stopFd) {}

void RemoteTerminal::attach(int fd, bool interactive) {
  fd_ = fd;
  interactive_ = interactive;
  broken_ = false;
  outStream.clear();
  errStream.clear();
  outBuffer.attach(fd);
  errBuffer.attach(fd);
}

void RemoteTerminal::detach() {
  outStream.flush();
  errStream.flush();
  outBuffer.attach(-1);
  errBuffer.attach(-1);
  fd_ = -1;
}

std::optional<std::string> RemoteTerminal::readLine(const std::string& prompt) { return ask(FrameType::Ask, prompt); }

std::optional<std::string> RemoteTerminal::readSecret(const std::string& prompt) {
  return ask(FrameType::AskSecret, prompt);
}

std::optional<std::string> RemoteTerminal::ask(FrameType type, const std::string& prompt) {
  // What the command printed so far comes before the question.
  outStream.flush();
  errStream.flush();
  if (fd_ < 0 || broken() || !sendFrame(fd_, type, prompt)) {
    broken_ = true;
    return std::nullopt;
  }
  pollfd waits[2] = {{fd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
  for (;;) {
    const int ready = ::poll(waits, stopFd_ >= 0 ? 2 : 1, ANSWER_WAIT_MS);
    if (ready < 0 && errno == EINTR) continue;
    // A timeout gives 0 and counts as broken, and a stop wins over an answer that arrived at the
    // same time. Without a stop descriptor, waits[1].revents keeps its initial 0.
    if (ready <= 0 || (waits[1].revents & POLLIN) != 0) {
      broken_ = true;
      return std::nullopt;
    }
    break;
  }
  std::optional<Frame> answer = readFrame(fd_, ANSWER_READ_MS, 64 * 1024);
  if (!answer || (answer->type != FrameType::Answer && answer->type != FrameType::NoAnswer)) {
    broken_ = true;
    return std::nullopt;
  }
  // No answer, but an intact connection, so broken_ stays unset.
  if (answer->type == FrameType::NoAnswer) return std::nullopt;
  return std::move(answer->payload);
}

}  // namespace qv::cli
