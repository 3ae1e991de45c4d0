#pragma once
// Coded failures (`Err`, `ErrorCode`) and plain-text failures (`Failure`).

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "quorvane/encoding/timestamp.hpp"

namespace qv {

class Json;

/// Every code a failure can carry; each travels as its wire text (`wireText`).
enum class ErrorCode {
  // Cryptography
  INVALID_ENCRYPTION_PARAMS,
  DECRYPTION_FAILED,
  ENCRYPTION_FAILED,
  NOT_SUPPORTED,
  MISSING_ACCESS,
  VERIFICATION_ERROR,
  // Client
  FAILED_CONNECTION,
  UNEXPECTED_REDIRECT,
  // Server
  BAD_REQUEST,
  INVALID_SESSION,
  SESSION_EXPIRED,
  INSUFFICIENT_PERMISSIONS,
  INVALID_CREDENTIALS,
  ACCOUNT_EXISTS,
  INVALID_RESPONSE,
  INVALID_REQUEST,
  OUTDATED_REVISION,
  MAX_REQUEST_SIZE_EXCEEDED,
  MAX_REQUEST_AGE_EXCEEDED,
  // Generic
  CLIENT_ERROR,
  SERVER_ERROR,
  UNKNOWN_ERROR,
  // Encoding
  ENCODING_ERROR,
  UNSUPPORTED_VERSION,
  NOT_FOUND,
  INVALID_CSV,
  INVALID_1PUX,
  INVALID_BITWARDEN,
  // Multi-factor authentication
  AUTHENTICATION_REQUIRED,
  AUTHENTICATION_FAILED,
  AUTHENTICATION_TRIES_EXCEEDED,
};

/// The text that stands for a code on the wire and in stored data.
[[nodiscard]] std::string_view wireText(ErrorCode code) noexcept;
/// The code for a wire text; nothing for a text that is not in the table.
[[nodiscard]] std::optional<ErrorCode> errorCodeFromWire(std::string_view text) noexcept;

/// A plain-text failure (a precondition of an operation); shown as UNKNOWN_ERROR with its text.
class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The system's coded failure.
class Err : public std::exception {
 public:
  /// A failure with a code, an optional message and an optional wrapped failure; an empty message
  /// takes the wrapped failure's message.
  explicit Err(ErrorCode code, std::string message = {}, std::exception_ptr original = nullptr);
  /// A failure whose code arrived as a wire text, kept as it is even when it is not in the table.
  Err(std::string_view codeText, std::string message);

  /// The code; nothing when the wire text is not one of ours.
  [[nodiscard]] std::optional<ErrorCode> code() const noexcept { return code_; }
  /// The code's wire text.
  [[nodiscard]] const std::string& codeText() const noexcept { return codeText_; }
  [[nodiscard]] bool is(ErrorCode c) const noexcept { return code_ == c; }
  [[nodiscard]] const std::string& message() const noexcept { return message_; }
  /// When the error object was created.
  [[nodiscard]] Timestamp time() const noexcept { return time_; }
  /// The wrapped failure, if any.
  [[nodiscard]] std::exception_ptr originalError() const noexcept { return original_; }
  /// Diagnostic trace: the chain of wrapped failures, innermost last.
  [[nodiscard]] const std::string& trace() const noexcept { return trace_; }

  /// {code, message, stack}: how a peer reports a failure in a response.
  [[nodiscard]] Json toRaw() const;
  /// A failure read from a response's `error` member (`code` and `message` only).
  [[nodiscard]] static Err fromRaw(const Json& raw);
  /// The five-line report: time, code, message, "Stack Trace:", trace.
  [[nodiscard]] std::string toString() const;
  /// The failure as an Err: itself when it is one, else UNKNOWN_ERROR with its message.
  [[nodiscard]] static Err from(std::exception_ptr failure);

  const char* what() const noexcept override;

 private:
  std::optional<ErrorCode> code_;
  std::string codeText_;
  std::string message_;
  Timestamp time_;
  std::exception_ptr original_;
  std::string trace_;
  std::string what_;
};

/// Shorthand for throwing a coded failure.
[[noreturn]] void fail(ErrorCode code, std::string message = {});

}  // namespace qv
