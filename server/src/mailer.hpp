#pragma once
// How the server sends mail: printed (development), written to an outbox directory as one .eml file
// per message (tests read codes from there), or delivered over SMTP from a queue.

#include <cstddef>
#include <memory>
#include <string>

namespace qv::server {

/// One message.
struct Mail {
  /// Recipient address.
  std::string to;
  /// Subject line.
  std::string subject;
  /// Plain-text body.
  std::string body;
};

/// A mail sender.
class Mailer {
 public:
  virtual ~Mailer() = default;
  /// Sends a message; throws Err SERVER_ERROR when it cannot be handed on.
  virtual void send(const Mail& mail) = 0;
};

/// Mails waiting for the relay at most; more are refused at once.
inline constexpr std::size_t kMailQueueCapacity = 1000;

/// The sender for a --mail setting: "console", "outbox:DIR" or "smtp://HOST:PORT". Console and outbox
/// write the mail before `send` returns; SMTP queues it for a thread of its own (delivery failures are
/// logged), so that `send` never waits for the relay.
[[nodiscard]] std::unique_ptr<Mailer> makeMailer(const std::string& setting, const std::string& from);

/// The message as RFC 5322 text (headers with CRLF, then the body).
[[nodiscard]] std::string formatMessage(const Mail& mail, const std::string& from);

}  // namespace qv::server
