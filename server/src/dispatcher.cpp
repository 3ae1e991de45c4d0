/*
 * Turns the text of one request into the text of one answer, and maps error codes to HTTP
 * statuses. The body is decoded, its method looked up, its signature verified if it has one, and
 * the handler run. A step that refuses throws, and the catch blocks in handle turn that into an
 * unsigned error answer, while a success is signed by the session if there is one. Both outcomes
 * then pass through the same logging. The method table has no lock, so add must be finished before
 * handle is called from several threads.
 */
#include "dispatcher.hpp"

#include <chrono>

#include "log_ids.hpp"
#include "logger.hpp"
#include "quorvane/crypto/util.hpp"

namespace qv::server {

// Codes without a case fall to 500, and handle replaces the text of such failures with "Internal
// server error.". A new code whose message the client should see therefore needs a case here.
// NOT_SUPPORTED keeps its text although it is in the 500 range.
int httpStatusFor(ErrorCode code) {
  switch (code) {
    case ErrorCode::BAD_REQUEST:
    case ErrorCode::INVALID_REQUEST:
    case ErrorCode::ENCODING_ERROR:
    case ErrorCode::MAX_REQUEST_AGE_EXCEEDED:
      return 400;
    case ErrorCode::INVALID_SESSION:
    case ErrorCode::SESSION_EXPIRED:
    case ErrorCode::INVALID_CREDENTIALS:
    case ErrorCode::AUTHENTICATION_REQUIRED:
    case ErrorCode::AUTHENTICATION_FAILED:
      return 401;
    case ErrorCode::INSUFFICIENT_PERMISSIONS:
      return 403;
    case ErrorCode::NOT_FOUND:
      return 404;
    case ErrorCode::OUTDATED_REVISION:
    case ErrorCode::ACCOUNT_EXISTS:
      return 409;
    case ErrorCode::MAX_REQUEST_SIZE_EXCEEDED:
      return 413;
    case ErrorCode::AUTHENTICATION_TRIES_EXCEEDED:
      return 429;
    case ErrorCode::NOT_SUPPORTED:
      return 501;
    default:
      return 500;
  }
}

namespace {

Response errorResponse(std::string_view code, std::string_view message) {
  Response response;
  response.result = nullptr;
  response.error = ResponseError{std::string(code), std::string(message)};
  return response;
}

/// The answer's text: the canonical raw form without `kind` and `version` (the client reads the
/// members it knows).
std::string responseText(const Response& response) {
  Json raw = response.toRaw();
  raw.asObject().erase("kind");
  raw.asObject().erase("version");
  return marshal(raw);
}

/// A successful answer's text, the same as `responseText` of the signed response: the result's canonical
/// JSON is written once, for the signature and for the answer.
std::string successText(const Json& result, const Session* session) {
  constexpr std::string_view kHead = R"({"result":null)";
  constexpr std::string_view kOpen = R"({"result":)";
  // The final text is built in place: the opening, then the result. canonical is a view into this
  // buffer, so it has to be signed before anything is appended, as growing the string may move it.
  std::string out(kOpen);
  marshalTo(out, result);
  const std::string_view canonical = std::string_view(out).substr(kOpen.size());
  Response shell;
  // The shell has a null result, so its text starts with kHead; that part is cut off and the rest
  // goes behind the real result. For a result of 7 the text is {"result":7 followed by whatever
  // the shell has after {"result":null.
  shell.result = nullptr;
  if (session != nullptr) shell.auth = session->signResult(canonical);
  const std::string rest = responseText(shell);
  // The cut is right only while the encoder writes result first. Another layout fails here instead
  // of producing broken JSON.
  if (rest.compare(0, kHead.size(), kHead) != 0) throw Err(ErrorCode::SERVER_ERROR, "Unexpected answer layout.");
  out.append(rest, kHead.size());
  return out;
}

}  // namespace

std::string errorBody(ErrorCode code, std::string_view message) {
  return responseText(errorResponse(wireText(code), message));
}

Dispatcher::Dispatcher(Services& services, RequestVerifier& verifier, RequestLog& requestLog)
    : services_(services), verifier_(verifier), requestLog_(requestLog) {}

void Dispatcher::add(std::string method, bool needsSession, Handler handler) {
  // A second registration under the same name replaces the first.
  handlers_[std::move(method)] = Entry{needsSession, std::move(handler)};
}

HttpReply Dispatcher::handle(std::string_view body) {
  const auto started = std::chrono::steady_clock::now();
  const Timestamp arrived = services_.clock();
  Request request;
  // Lives outside the try block so that the logging below can still read the session and context
  // after a handler has thrown.
  std::optional<Call> call;
  // Stays "-" in the logs until the name has matched a registered operation.
  std::string method = "-";
  HttpReply reply;
  Response response;

  try {
    Json raw;
    try {
      raw = unmarshal(body);
      if (!raw.isObject()) fail(ErrorCode::BAD_REQUEST, "The request is not a JSON object.");
      request.fromRaw(std::move(raw));
    } catch (const Err& e) {
      if (e.is(ErrorCode::BAD_REQUEST)) throw;
      fail(ErrorCode::BAD_REQUEST, "The request could not be read.");
    } catch (const Failure&) {
      fail(ErrorCode::BAD_REQUEST, "The request could not be read.");
    }
    const auto entry = handlers_.find(request.method);
    if (entry == handlers_.end()) fail(ErrorCode::BAD_REQUEST, "Unknown method.");
    method = request.method;
    if (request.params.asArray().size() > 1) fail(ErrorCode::BAD_REQUEST, "Too many parameters.");

    std::optional<Session> session;
    // A signature that was sent is verified even if the operation needs no session; needsSession
    // decides only about unsigned requests.
    if (request.auth) session = verifier_.verify(request);
    else if (entry->second.needsSession) fail(ErrorCode::INVALID_SESSION, "This operation needs a session.");

    call.emplace(services_, request, std::move(session), logId());
    if (call->session) services_.sessions.touch(*call->session);
    const Json& input = request.params.asArray().empty() ? Json() : request.params.asArray().front();
    Json result;
    try {
      result = entry->second.handler(*call, input);
    } catch (const Failure& f) {
      // Plain failures of the model (an invalid SRP value, a record it refuses) mean bad input here.
      fail(ErrorCode::BAD_REQUEST, f.what());
    }
    reply.body = successText(result, call->session ? &*call->session : nullptr);
    reply.status = 200;
  } catch (const Err& e) {
    const ErrorCode code = e.code().value_or(ErrorCode::SERVER_ERROR);
    const bool internal = httpStatusFor(code) >= 500 && code != ErrorCode::NOT_SUPPORTED;
    if (internal) logLine("internal failure in " + method + ": " + e.message());
    response = errorResponse(wireText(code), internal ? "Internal server error." : e.message());
    reply.status = httpStatusFor(code);
  } catch (const std::exception& e) {
    logLine("internal failure in " + method + ": " + e.what());
    response = errorResponse(wireText(ErrorCode::SERVER_ERROR), "Internal server error.");
    reply.status = 500;
  }
  // Empty only after a failure: a success text has at least its opening, and an exception from
  // successText leaves the body unassigned.
  if (reply.body.empty()) reply.body = responseText(response);

  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  std::string line = "method=" + method + " status=" + (response.error ? response.error->code : std::string("ok")) +
                     " http=" + std::to_string(reply.status) + " ms=" + std::to_string(elapsed);
  if (call && call->session) line += " account=" + call->session->account;
  logLine(line);

  // The answer is settled by now, so a failure to write the log entry is reported in the text log
  // and the caller still gets the reply.
  try {
    RequestLogEntry entry;
    entry.id = logId();
    entry.time = arrived;
    if (call) entry.context = call->logContext();
    else entry.context.id = logId();
    entry.responseTime = elapsed;
    // The parameters stay out of the log: they may carry tokens, codes, verifiers or stored keys.
    Request logged;
    logged.method = method;
    logged.device = request.device;
    entry.request = std::move(logged);
    requestLog_.add(entry);
  } catch (const std::exception& e) {
    logLine(std::string("request log failed: ") + e.what());
  }
  return reply;
}

}  // namespace qv::server
