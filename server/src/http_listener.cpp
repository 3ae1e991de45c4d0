/*
 * Serves the application over HTTP or TLS: connections are accepted, their requests read one after
 * another, and the bodies of accepted POSTs passed to the application. runHttpServer sets up the
 * event loops and the pool, acceptLoop deals connections out to the loops, and serve repeats read,
 * answer and write on each connection until an error or the end of keep-alive. Slow operations and
 * the periodic clean-up run on the pool, and an operation's answer is posted back to its
 * connection's loop. On a stop signal the loops end first, then the pool, and the logs are flushed
 * last.
 */
#include "http_listener.hpp"

#include <utility>  // before asio: Boost 1.74's coroutine headers need std::exchange

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <type_traits>
#include <vector>

#include "logger.hpp"
#include "request_weight.hpp"

#include "quorvane/async/async.hpp"

namespace qv::server {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = boost::asio::ssl;
using tcp = boost::asio::ip::tcp;
using boost::asio::use_awaitable;

// serve sets this once per request, so waiting for the request, reading it and writing the answer
// share one deadline that single reads do not extend.
constexpr auto kIdleTimeout = std::chrono::seconds(60);

using Reply = http::response<http::string_body>;

// Compares the whole text exactly, so an entry with another port or a trailing slash does not
// match. With an empty list no origin is allowed.
bool originAllowed(std::string_view origin, const ServerConfig& config) {
  return std::any_of(config.allowedOrigins.begin(), config.allowedOrigins.end(),
                     [&](const std::string& o) { return o == origin; });
}

void addCors(Reply& reply, const http::request_header<>& request, const ServerConfig& config) {
  const auto origin = request[http::field::origin];
  if (origin.empty()) return;
  // Set even when the origin is then turned down: the headers depend on Origin either way, and a
  // cache must not give one origin's answer to another.
  reply.set(http::field::vary, "Origin");
  if (!originAllowed(std::string_view(origin.data(), origin.size()), config)) return;
  reply.set(http::field::access_control_allow_origin, origin);
}

/// `refusedPost` for a request's headers.
std::optional<HttpReply> checkPost(const http::request_header<>& request, const ServerConfig& config) {
  const auto text = [](beast::string_view v) { return std::string_view(v.data(), v.size()); };
  // Uses find because operator[] returns an empty value both for a missing header and for an empty
  // one, and refusedPost treats these two differently.
  const auto origin = request.find(http::field::origin);
  const bool hasOrigin = origin != request.end();
  return refusedPost(hasOrigin, hasOrigin ? text(origin->value()) : std::string_view(),
                     text(request[http::field::content_type]), config);
}

Reply jsonReply(unsigned version, bool keepAlive, int status, std::string body) {
  Reply reply{static_cast<http::status>(status), version};
  reply.set(http::field::server, "quorvane-server");
  reply.set(http::field::content_type, "application/json");
  reply.set(http::field::cache_control, "no-store");
  reply.keep_alive(keepAlive);
  reply.body() = std::move(body);
  // Derives Content-Length from the body, so it has to follow the body's assignment.
  reply.prepare_payload();
  return reply;
}

// Looks only at the end of the path, so the server can sit below a prefix: "/app/server/?x=1" is
// cut to "/app/server/" and matches, while "/server" is one character too short.
bool isEndpoint(beast::string_view target) {
  const auto query = target.find_first_of("?#");
  if (query != beast::string_view::npos) target = target.substr(0, query);
  return target.size() >= 8 && target.substr(target.size() - 8) == "/server/";
}

/// After refusing a request whose body was not read: stop sending, then read and drop what the client
/// still sends for a short while, so that it gets to read the answer instead of a reset connection.
template <class Stream>
Task<void> lingeringClose(Stream& stream) {
  beast::error_code ec;
  // Only a plain connection is drained here. For a TLS stream this does nothing, and tlsSession
  // goes on to its own shutdown.
  if constexpr (std::is_same_v<Stream, beast::tcp_stream>) {
    stream.socket().shutdown(tcp::socket::shutdown_send, ec);
    // One deadline for the whole drain, not for each read. Together with the 64 MiB bound it keeps
    // a client that goes on sending from holding the connection; a client that closes ends the
    // loop through ec.
    stream.expires_after(std::chrono::seconds(2));
    std::vector<char> sink(64 * 1024);
    std::size_t total = 0;
    while (!ec && total < 64 * 1024 * 1024) {
      total += co_await stream.async_read_some(boost::asio::buffer(sink), boost::asio::redirect_error(use_awaitable, ec));
    }
  }
  co_return;
}

// Answers 413 and gives up the connection. Keep-alive is off because the rest of the body is still
// on its way and would otherwise be taken for the next request.
template <class Stream>
Task<void> refuseTooLarge(Stream& stream, const http::request_header<>& header, const ServerConfig& config) {
  beast::error_code ec;
  Reply reply = jsonReply(header.version(), false, 413, errorBody(ErrorCode::MAX_REQUEST_SIZE_EXCEEDED, "The request is too large."));
  addCors(reply, header, config);
  co_await http::async_write(stream, reply, boost::asio::redirect_error(use_awaitable, ec));
  if (!ec) co_await lingeringClose(stream);
}

/// The server's answer to a body, on the calling thread.
HttpReply answer(ServerApp& app, std::string_view body) {
  // Exceptions are turned into a 500 here because on the pool an escaping one would skip the post
  // that resumes the waiting connection.
  try {
    return app.handle(body);  // every failure of an operation already is an error answer
  } catch (...) {
    return HttpReply{500, errorBody(ErrorCode::SERVER_ERROR, "Internal server error.")};
  }
}

/// The answer computed on the operations' pool, resumed on the connection's thread.
Task<HttpReply> answerOnPool(boost::asio::thread_pool& pool, ServerApp& app, std::string body) {
  auto initiation = [&pool, &app, body = std::move(body)](auto handler) mutable {
    // Taken before the handler is moved into the job, since the pool's thread needs it to find the
    // way back to the connection's loop.
    auto executor = boost::asio::get_associated_executor(handler);
    boost::asio::post(pool, [&app, body = std::move(body), handler = std::move(handler), executor]() mutable {
      HttpReply reply = answer(app, body);
      // Calling the handler directly would resume the coroutine on the pool's thread. The post
      // brings it back to the loop that owns the stream.
      boost::asio::post(executor, [handler = std::move(handler), reply = std::move(reply)]() mutable {
        handler(std::move(reply));
      });
    });
  };
  co_return co_await boost::asio::async_initiate<decltype(use_awaitable), void(HttpReply)>(std::move(initiation),
                                                                                         use_awaitable);
}

/// Quick operations are answered on the connection's thread (no hand-over between threads); slow ones
/// on the pool, so that they do not hold up the other connections of that thread.
Task<HttpReply> answerRequest(boost::asio::thread_pool& pool, ServerApp& app, std::string body) {
  if (isSlowRequest(body)) co_return co_await answerOnPool(pool, app, std::move(body));
  co_return answer(app, body);
}

// Handles one request per pass, in order, and returns when the connection should end; the session
// functions do the closing.
template <class Stream>
Task<void> serve(Stream& stream, ServerApp& app, boost::asio::thread_pool& pool) {
  const ServerConfig& config = app.config();
  // Lives outside the loop because a read may already have taken in the start of the next request.
  // The parser handles a single message and is made anew each time.
  beast::flat_buffer buffer;
  for (;;) {
    beast::error_code ec;
    http::request_parser<http::string_body> parser;
    // A longer header ends in the plain error return below, so the connection closes without an
    // answer.
    parser.header_limit(16 * 1024);
    parser.body_limit(config.maxRequestSize);
    beast::get_lowest_layer(stream).expires_after(kIdleTimeout);
    co_await http::async_read_header(stream, buffer, parser, boost::asio::redirect_error(use_awaitable, ec));
    // The parser compares an announced length with the limit as soon as it reads the header.
    if (ec == http::error::body_limit) {
      co_await refuseTooLarge(stream, parser.get(), config);
      co_return;
    }
    // A client that hung up, the idle timeout and a malformed header all end here, with no reply.
    if (ec) co_return;
    const auto& header = parser.get();
    const unsigned version = header.version();

    // The size is checked from the announced length before the body is read.
    const auto length = parser.content_length();
    if (length && *length > config.maxRequestSize) {
      co_await refuseTooLarge(stream, header, config);
      co_return;
    }
    // A client that waits for permission before sending a large body gets it here.
    if (beast::iequals(header[http::field::expect], "100-continue")) {
      http::response<http::empty_body> proceed{http::status::continue_, version};
      co_await http::async_write(stream, proceed, boost::asio::redirect_error(use_awaitable, ec));
      if (ec) co_return;
    }
    co_await http::async_read(stream, buffer, parser, boost::asio::redirect_error(use_awaitable, ec));
    // A chunked body announces no length, so its size shows only while it is being read.
    if (ec == http::error::body_limit) {
      co_await refuseTooLarge(stream, parser.get(), config);
      co_return;
    }
    if (ec) co_return;

    // Moves the message out of the parser, so header must not be used after this line. The version
    // was copied earlier for that reason.
    auto request = parser.release();
    const bool keepAlive = request.keep_alive();
    Reply reply;
    if (!isEndpoint(request.target())) {
      reply = jsonReply(version, keepAlive, 404, errorBody(ErrorCode::NOT_FOUND, "Not found."));
    } else if (request.method() == http::verb::options) {
      // A preflight carries no JSON content type, so it has to be answered before checkPost. An
      // origin that is not listed also gets the 204, but addCors leaves out the allowing header
      // and the browser then holds back the POST.
      reply = jsonReply(version, keepAlive, 204, "");
      reply.body().clear();
      reply.set(http::field::access_control_allow_methods, "POST, OPTIONS");
      reply.set(http::field::access_control_allow_headers, "Content-Type, Accept");
      reply.set(http::field::access_control_max_age, "600");
      reply.prepare_payload();
    } else if (request.method() != http::verb::post) {
      reply = jsonReply(version, keepAlive, 405, errorBody(ErrorCode::BAD_REQUEST, "Only POST is accepted."));
      reply.set(http::field::allow, "POST, OPTIONS");
    } else if (auto refused = checkPost(request, config)) {
      reply = jsonReply(version, keepAlive, refused->status, std::move(refused->body));
    } else {
      // Only the body is moved out; the headers stay in request for addCors below.
      HttpReply answered = co_await answerRequest(pool, app, std::move(request.body()));
      reply = jsonReply(version, keepAlive, answered.status, std::move(answered.body));
    }
    // Applied to error answers too, since a page of an allowed origin could not read them
    // otherwise.
    addCors(reply, request, config);
    co_await http::async_write(stream, reply, boost::asio::redirect_error(use_awaitable, ec));
    if (ec || !keepAlive) co_return;
  }
}

// The stream belongs to this coroutine and serve works on a reference to it, so it lives until
// serve has returned.
Task<void> plainSession(tcp::socket socket, ServerApp& app, boost::asio::thread_pool& pool) {
  beast::tcp_stream stream(std::move(socket));
  co_await serve(stream, app, pool);
  beast::error_code ec;
  stream.socket().shutdown(tcp::socket::shutdown_send, ec);
}

Task<void> tlsSession(tcp::socket socket, ssl::context& tls, ServerApp& app, boost::asio::thread_pool& pool) {
  beast::ssl_stream<beast::tcp_stream> stream(beast::tcp_stream(std::move(socket)), tls);
  beast::error_code ec;
  // The handshake needs its own limit, as serve sets a deadline only once it starts reading
  // requests.
  beast::get_lowest_layer(stream).expires_after(std::chrono::seconds(30));
  co_await stream.async_handshake(ssl::stream_base::server, boost::asio::redirect_error(use_awaitable, ec));
  if (ec) co_return;
  co_await serve(stream, app, pool);
  // Replaces what is left of serve's deadline, which may be almost used up. A client that never
  // answers the closing message holds the connection for at most five more seconds.
  beast::get_lowest_layer(stream).expires_after(std::chrono::seconds(5));
  co_await stream.async_shutdown(boost::asio::redirect_error(use_awaitable, ec));
}

/// Accepts connections and hands them to the loops in turn; each connection stays on its loop.
Task<void> acceptLoop(tcp::acceptor& acceptor, ssl::context* tls, ServerApp& app,
                      std::vector<std::unique_ptr<boost::asio::io_context>>& loops, boost::asio::thread_pool& pool) {
  std::size_t next = 0;
  AcceptBackoff backoff;
  bool shortageLogged = false;
  boost::asio::steady_timer timer(acceptor.get_executor());
  for (;;) {
    beast::error_code ec;
    // The loop is chosen before the accept because the new socket is bound to its executor. With
    // three loops the order is 0, 1, 2, 0; a failed accept uses up its turn as well.
    auto& loop = *loops[next];
    next = (next + 1) % loops.size();
    tcp::socket socket = co_await acceptor.async_accept(loop.get_executor(), boost::asio::redirect_error(use_awaitable, ec));
    // Closing the acceptor, as the signal handler does, cancels the pending accept with this
    // error.
    if (ec == boost::asio::error::operation_aborted) co_return;
    if (ec) {
      // Numbers of other error categories would mean something else, so they are passed on as 0. A
      // pause of zero leads straight to the next accept.
      const auto pause = backoff.afterFailure(ec.category() == boost::system::system_category() ? ec.value() : 0);
      if (pause.count() > 0) {
        // Logged once per shortage: the flag is cleared only by a successful accept, so repeated
        // failures do not fill the log.
        if (!shortageLogged) logLine("accept failed (" + ec.message() + "); waiting before accepting again");
        shortageLogged = true;
        timer.expires_after(pause);
        co_await timer.async_wait(boost::asio::redirect_error(use_awaitable, ec));
        // The acceptor may have been closed while the timer ran, when no accept was pending to
        // report it.
        if (ec || !acceptor.is_open()) co_return;
      }
      continue;
    }
    backoff.afterSuccess();
    shortageLogged = false;
    // Answers go out at once: with Nagle's algorithm a reply written in two parts waits for the
    // client's delayed acknowledgement (tens of milliseconds per request).
    socket.set_option(tcp::no_delay(true), ec);
    // Fetched beforehand because the call below moves the socket, and the order in which arguments
    // are evaluated is not fixed.
    auto executor = socket.get_executor();
    if (tls != nullptr) boost::asio::co_spawn(executor, tlsSession(std::move(socket), *tls, app, pool), boost::asio::detached);
    else boost::asio::co_spawn(executor, plainSession(std::move(socket), app, pool), boost::asio::detached);
  }
}

/// Starts the store's clean-up on the pool every `interval` (a run still going is not started twice).
Task<void> cleanupLoop(ServerApp& app, std::chrono::seconds interval, boost::asio::thread_pool& pool) {
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
  // Shared by this loop and the job on the pool, so the flag exists as long as either still uses
  // it.
  auto running = std::make_shared<std::atomic<bool>>(false);
  for (;;) {
    // The wait comes first, so the first clean-up runs one interval after the start.
    timer.expires_after(interval);
    beast::error_code ec;
    co_await timer.async_wait(boost::asio::redirect_error(use_awaitable, ec));
    if (ec) co_return;
    // Tests and sets the flag in one step. A round that finds a run still going is dropped and not
    // made up for later.
    if (running->exchange(true)) continue;
    boost::asio::post(pool, [&app, running] {
      try {
        const CleanupCounts counts = app.cleanUp();
        if (counts.sessions + counts.authRecords > 0)
          logLine("cleanup sessions=" + std::to_string(counts.sessions) + " auth_records=" + std::to_string(counts.authRecords));
      } catch (const std::exception& e) {
        logLine(std::string("cleanup failed: ") + e.what());
      }
      // Placed behind the catch, so a run that failed with a std::exception also lets the next one
      // start.
      running->store(false);
    });
  }
}

}  // namespace

// Returns the refusal, or nothing when the POST may go on. A request without an Origin header
// passes the first check, because clients other than browsers usually send none.
std::optional<HttpReply> refusedPost(bool hasOrigin, std::string_view origin, std::string_view contentType,
                                     const ServerConfig& config) {
  // A page of another site may send a "simple" cross-origin POST (form or text content types, no
  // preflight) and have the operation run even though it cannot read the answer.
  if (hasOrigin && !originAllowed(origin, config))
    return HttpReply{403, errorBody(ErrorCode::INSUFFICIENT_PERMISSIONS, "Requests from this origin are not allowed.")};
  // Cuts off parameters: "application/json; charset=utf-8" leaves "application/json". Without a
  // semicolon the whole value stays, and a missing header gives an empty type, which is refused.
  std::string_view type = contentType.substr(0, contentType.find(';'));
  while (!type.empty() && (type.front() == ' ' || type.front() == '\t')) type.remove_prefix(1);
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.remove_suffix(1);
  // Browsers send this type across origins only after a preflight, so insisting on it rules out
  // the simple requests described above.
  if (!beast::iequals(beast::string_view(type.data(), type.size()), "application/json"))
    return HttpReply{415, errorBody(ErrorCode::BAD_REQUEST, "The request must be sent as application/json.")};
  return std::nullopt;
}

// Blocks the calling thread until SIGINT or SIGTERM arrives, and throws Failure if the certificate
// cannot be loaded or the address cannot be listened on.
void runHttpServer(ServerApp& app, const std::function<void(const std::string&)>& onReady) {
  const ServerConfig& config = app.config();
  // One event loop per worker thread, each with its own connections: nothing is shared between threads
  // but the application itself.
  const int threads = std::max(1, config.workerThreads);
  std::vector<std::unique_ptr<boost::asio::io_context>> loops;
  for (int i = 0; i < threads; ++i) loops.push_back(std::make_unique<boost::asio::io_context>(1));
  // The first loop runs on the calling thread and also carries the acceptor, the signals and the
  // clean-up timer.
  boost::asio::io_context& ioc = *loops.front();
  std::unique_ptr<ssl::context> tls;
  if (config.tlsCert) {
    tls = std::make_unique<ssl::context>(ssl::context::tls_server);
    // Leaves TLS 1.2 and newer.
    tls->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                     ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
    try {
      tls->use_certificate_chain_file(config.tlsCert->string());
      tls->use_private_key_file(config.tlsKey->string(), ssl::context::pem);
    } catch (const std::exception& e) {
      throw Failure(std::string("Cannot load the TLS certificate or key: ") + e.what());
    }
  }

  tcp::acceptor acceptor(ioc);
  try {
    // make_address takes numeric addresses only, so localhost is translated here; another host
    // name ends in the Failure below.
    const auto address = boost::asio::ip::make_address(config.listenHost == "localhost" ? "127.0.0.1" : config.listenHost);
    const tcp::endpoint endpoint(address, config.listenPort);
    acceptor.open(endpoint.protocol());
    // Has to stand between open and bind. It lets a restarted server bind while old connections on
    // the port are still timing out.
    acceptor.set_option(tcp::acceptor::reuse_address(true));
    acceptor.bind(endpoint);
    acceptor.listen();
  } catch (const std::exception& e) {
    throw Failure("Cannot listen on " + config.listenHost + ":" + std::to_string(config.listenPort) + ": " + e.what());
  }
  // Asks for the address really bound: with a configured port of 0 the system picks one, and
  // onReady should be told that one.
  const auto bound = acceptor.local_endpoint();
  const std::string host = bound.address().is_v6() ? "[" + bound.address().to_string() + "]" : bound.address().to_string();

  boost::asio::signal_set signals(ioc, SIGINT, SIGTERM);
  // Stopping the loops makes run return without waiting for open connections, which are dropped
  // where they stand.
  signals.async_wait([&](const beast::error_code&, int) {
    beast::error_code ignored;
    acceptor.close(ignored);
    for (auto& loop : loops) loop->stop();
  });
  boost::asio::thread_pool pool(static_cast<std::size_t>(threads));
  boost::asio::co_spawn(ioc, acceptLoop(acceptor, tls.get(), app, loops, pool), boost::asio::detached);
  boost::asio::co_spawn(ioc, cleanupLoop(app, config.cleanupInterval, pool), boost::asio::detached);
  // The acceptor is already listening, so clients that connect as soon as they are told wait in
  // the backlog until the loops run.
  onReady(host + ":" + std::to_string(bound.port()));
  std::vector<std::thread> workers;
  for (std::size_t i = 1; i < loops.size(); ++i)
    workers.emplace_back([&loop = *loops[i]] {
      // A loop without connections has no work, and run would return at once. The guard keeps it
      // waiting for its first connection; stop ends it all the same.
      auto guard = boost::asio::make_work_guard(loop);
      loop.run();
    });
  ioc.run();
  // The threads that can still write log lines are waited for first, workers and then pool jobs,
  // so that the flush at the end includes their lines.
  for (auto& worker : workers) worker.join();
  pool.join();
  app.flushLogs();
}

}  // namespace qv::server
