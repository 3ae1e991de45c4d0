/*
 * Builds error values and maps their codes to wire texts and back. An Err carries a code, its wire
 * text, a message, its creation time and a trace; the trace and the what() string are composed
 * once, in the constructor. A wrapped exception contributes its message through messageOf and its
 * description, with any trace of its own, through describe. Err::from turns a caught exception
 * into an Err, and toRaw and fromRaw exchange errors as Json.
 */
#include "quorvane/encoding/error.hpp"

#include <array>
#include <utility>

#include "quorvane/encoding/json.hpp"

namespace qv {
namespace {

struct CodeText {
  ErrorCode code;
  std::string_view text;
};

// Both lookups scan this table and take the first match, so codes and texts must each be unique.
// The text is what travels in Json and need not resemble the code's name: OUTDATED_REVISION is
// "merge_conflict". The array size must equal the number of rows, since a larger one still
// compiles and leaves rows with an empty text.
constexpr std::array<CodeText, 31> kCodes = {{
    {ErrorCode::INVALID_ENCRYPTION_PARAMS, "invalid_encryption_params"},
    {ErrorCode::DECRYPTION_FAILED, "decryption_failed"},
    {ErrorCode::ENCRYPTION_FAILED, "encryption_failed"},
    {ErrorCode::NOT_SUPPORTED, "not_supported"},
    {ErrorCode::MISSING_ACCESS, "missing_access"},
    {ErrorCode::VERIFICATION_ERROR, "verification_error"},
    {ErrorCode::FAILED_CONNECTION, "failed_connection"},
    {ErrorCode::UNEXPECTED_REDIRECT, "unexpected_redirect"},
    {ErrorCode::BAD_REQUEST, "bad_request"},
    {ErrorCode::INVALID_SESSION, "invalid_session"},
    {ErrorCode::SESSION_EXPIRED, "session_expired"},
    {ErrorCode::INSUFFICIENT_PERMISSIONS, "insufficient_permissions"},
    {ErrorCode::INVALID_CREDENTIALS, "invalid_credentials"},
    {ErrorCode::ACCOUNT_EXISTS, "account_exists"},
    {ErrorCode::INVALID_RESPONSE, "invalid_response"},
    {ErrorCode::INVALID_REQUEST, "invalid_request"},
    {ErrorCode::OUTDATED_REVISION, "merge_conflict"},
    {ErrorCode::MAX_REQUEST_SIZE_EXCEEDED, "max_request_size_exceeded"},
    {ErrorCode::MAX_REQUEST_AGE_EXCEEDED, "max_request_age_exceeded"},
    {ErrorCode::CLIENT_ERROR, "client_error"},
    {ErrorCode::SERVER_ERROR, "server_error"},
    {ErrorCode::UNKNOWN_ERROR, "unknown_error"},
    {ErrorCode::ENCODING_ERROR, "encoding_error"},
    {ErrorCode::UNSUPPORTED_VERSION, "unsupported_version"},
    {ErrorCode::NOT_FOUND, "not_found"},
    {ErrorCode::INVALID_CSV, "invalid_csv"},
    {ErrorCode::INVALID_1PUX, "invalid_1pux"},
    {ErrorCode::INVALID_BITWARDEN, "invalid_bitwarden"},
    {ErrorCode::AUTHENTICATION_REQUIRED, "email_verification_required"},
    {ErrorCode::AUTHENTICATION_FAILED, "email_verification_failed"},
    {ErrorCode::AUTHENTICATION_TRIES_EXCEEDED, "email_verification_tries_exceeded"},
}};

// One line describing a failure, for the trace.
std::string describe(std::exception_ptr e) {
  if (!e) return {};
  try {
    std::rethrow_exception(e);
  } catch (const Err& err) {
    std::string line = "Err(" + err.codeText() + ")";
    if (!err.message().empty()) line += ": " + err.message();
    // The nested trace already holds that error's own causes, so a chain of wrapped errors is
    // written out down to its root.
    if (!err.trace().empty()) line += "\n" + err.trace();
    return line;
  } catch (const std::exception& other) {
    return std::string("Error: ") + other.what();
  } catch (...) {
    return "unknown failure";
  }
}

std::string messageOf(std::exception_ptr e) {
  if (!e) return {};
  try {
    std::rethrow_exception(e);
  } catch (const Err& err) {
    return err.message();
  } catch (const std::exception& other) {
    return other.what();
  } catch (...) {
    return {};
  }
}

}  // namespace

std::string_view wireText(ErrorCode code) noexcept {
  for (const auto& c : kCodes)
    if (c.code == code) return c.text;
  return "unknown_error";
}

std::optional<ErrorCode> errorCodeFromWire(std::string_view text) noexcept {
  for (const auto& c : kCodes)
    if (c.text == text) return c.code;
  return std::nullopt;
}

Err::Err(ErrorCode code, std::string message, std::exception_ptr original)
    : code_(code), codeText_(wireText(code)), message_(std::move(message)), time_(Timestamp::now()),
      original_(std::move(original)) {
  // Reads the member, since the parameter was moved from in the initializer list. An explicit
  // message takes precedence over that of the cause.
  if (message_.empty()) message_ = messageOf(original_);
  trace_ = "    at Err(" + codeText_ + ")";
  if (original_) trace_ += "\n    caused by " + describe(original_);
  // Kept as a member because what() returns a pointer into it, which must stay valid while this
  // Err lives.
  what_ = codeText_ + (message_.empty() ? "" : ": " + message_);
}

// Accepts wire texts outside kCodes as well: codeText_ keeps the text as given, while code_ is set
// from the nullopt that errorCodeFromWire returns.
Err::Err(std::string_view codeText, std::string message)
    : code_(errorCodeFromWire(codeText)), codeText_(codeText), message_(std::move(message)),
      time_(Timestamp::now()) {
  trace_ = "    at Err(" + codeText_ + ")";
  what_ = codeText_ + (message_.empty() ? "" : ": " + message_);
}

Json Err::toRaw() const {
  JsonObject raw;
  // append skips the search for an existing key that set makes, which is fine as the three keys
  // differ.
  raw.append("code", Json(codeText_));
  raw.append("message", Json(message_));
  raw.append("stack", Json(trace_));
  return Json(std::move(raw));
}

// A missing or non-text field, or a raw value that is no object, falls back to "unknown_error" and
// an empty message. The "stack" that toRaw writes is not read, so the result has a new trace and
// time.
Err Err::fromRaw(const Json& raw) {
  std::string code = "unknown_error", message;
  if (const Json* c = raw.find("code"); c && c->isString()) code = c->asString();
  if (const Json* m = raw.find("message"); m && m->isString()) message = m->asString();
  return Err(code, std::move(message));
}

std::string Err::toString() const {
  return "Time: " + time_.toISOString() + "\nError Code: " + codeText_ + "\nError Message: " + message_ +
         "\nStack Trace:\n" + trace_ + "\n";
}

Err Err::from(std::exception_ptr failure) {
  if (!failure) return Err(ErrorCode::UNKNOWN_ERROR);
  try {
    std::rethrow_exception(failure);
  } catch (const Err& err) {
    return err;
  } catch (...) {
    // The empty message makes the constructor take the original's text, and the trace gains a
    // "caused by" line.
    return Err(ErrorCode::UNKNOWN_ERROR, {}, failure);
  }
}

const char* Err::what() const noexcept { return what_.c_str(); }

void fail(ErrorCode code, std::string message) { throw Err(code, std::move(message)); }

}  // namespace qv
