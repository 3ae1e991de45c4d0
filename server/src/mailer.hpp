#pragma once
// How the server sends mail: printed (development), written to an outbox directory as one .eml file
// per message (tests read codes from there), or delivered over SMTP.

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

/// The sender for a --mail setting: "console", "outbox:DIR" or "smtp://HOST:PORT".
[[nodiscard]] std::unique_ptr<Mailer> makeMailer(const std::string& setting, const std::string& from);

/// The message as RFC 5322 text (headers with CRLF, then the body).
[[nodiscard]] std::string formatMessage(const Mail& mail, const std::string& from);

}  // namespace qv::server
