/*
 * Builds the server's configuration from command line options, environment variables and the
 * defaults of ServerConfig, in that order of precedence. parseCommandLine looks up each value
 * option in a table of setters, which check and store the value, and notes its name so that the
 * environment fills only what was not given. Rules that involve several settings run last, on the
 * merged result. Bad input ends in a Failure whose text names the option or value concerned.
 */
#include "config.hpp"

#include <cstdlib>
#include <functional>
#include <map>
#include <string_view>

#include "quorvane/encoding/error.hpp"

namespace qv::server {
namespace {

std::int64_t parseNumber(std::string_view name, const std::string& text, std::int64_t min, std::int64_t max) {
  std::size_t used = 0;
  long long value = 0;
  try {
    value = std::stoll(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  // stoll stops at the first character it cannot use, so the used length must equal the whole
  // text: "12abc" uses 2 of 5 and is refused. Text without a number, or too large for long long,
  // arrives here with used at 0.
  if (used == 0 || used != text.size() || value < min || value > max)
    throw Failure("Invalid value for --" + std::string(name) + ": " + text);
  return value;
}

/// A duration: a number with an optional unit s, m, h or d (seconds without unit).
std::chrono::seconds parseDuration(std::string_view name, std::string text) {
  std::int64_t scale = 1;
  if (!text.empty()) {
    switch (text.back()) {
      case 's': scale = 1; text.pop_back(); break;
      case 'm': scale = 60; text.pop_back(); break;
      case 'h': scale = 3600; text.pop_back(); break;
      case 'd': scale = 86400; text.pop_back(); break;
      default: break;
    }
  }
  // The limit of ten years is divided by the unit before the check, so the multiplication
  // afterwards cannot overflow. "14d" is checked against 3650 and becomes 14 * 86400 = 1209600
  // seconds. Zero is refused, and so is a unit without a number.
  return std::chrono::seconds(parseNumber(name, text, 1, std::int64_t(10) * 365 * 86400 / scale) * scale);
}

void parseListen(ServerConfig& config, const std::string& text) {
  // The last colon separates the port, so those of an IPv6 address stay in the host: "[::1]:8080"
  // gives "[::1]" and 8080, and the brackets are then removed.
  const auto colon = text.rfind(':');
  if (colon == std::string::npos) throw Failure("--listen needs HOST:PORT, got: " + text);
  std::string host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  // Tested after the brackets are gone, so "[]:80" is refused as well as ":80".
  if (host.empty()) throw Failure("--listen needs HOST:PORT, got: " + text);
  config.listenHost = host;
  // The range check comes before the cast, so the port always fits 16 bits.
  config.listenPort = static_cast<std::uint16_t>(parseNumber("listen", text.substr(colon + 1), 0, 65535));
}

void checkMail(const std::string& mail) {
  if (mail == "console") return;
  // The prefix is 7 characters long, so "outbox:" without a directory is refused.
  if (mail.starts_with("outbox:") && mail.size() > 7) return;
  // Only the scheme is checked here; the host and port behind it are not parsed.
  if (mail.starts_with("smtp://") || mail.starts_with("smtps://")) return;
  throw Failure("--mail must be console, outbox:DIR or smtp://HOST:PORT, got: " + mail);
}

}  // namespace

// Compares the text and resolves no names. An IPv6 host must come without brackets, as parseListen
// leaves it.
bool isLoopback(const std::string& host) {
  return host == "localhost" || host == "::1" || host.starts_with("127.");
}

std::string usage() {
  return "Usage: quorvane-server [options]\n"
         "  --listen HOST:PORT          address to listen on (default 127.0.0.1:8080; port 0 picks a free one)\n"
         "  --data-dir DIR              database directory (default ./quorvane-data)\n"
         "  --mail console|outbox:DIR|smtp://HOST:PORT   where mails go (default console)\n"
         "  --mail-from ADDRESS         sender of the server's mails\n"
         "  --tls-cert FILE --tls-key FILE   serve HTTPS with this PEM certificate chain and key\n"
         "  --behind-proxy              a reverse proxy terminates TLS (allows a public address without TLS)\n"
         "  --public-url URL            address of the public site, used in mails\n"
         "  --admin EMAIL               an administrator's e-mail address (repeatable)\n"
         "  --allow-origin ORIGIN       an origin allowed to call the API from a web page (repeatable;\n"
         "                              default none: only requests without an Origin header)\n"
         "  --session-lifetime DURATION session lifetime (default 14d; units s, m, h, d)\n"
         "  --max-request-age DURATION  allowed clock difference of a signed request (default 10m)\n"
         "  --max-request-size BYTES    largest request body (default 268435456)\n"
         "  --auth-request-lifetime DURATION  how long an e-mailed code is valid (default 15m)\n"
         "  --max-auth-tries N          wrong codes per authentication request (default 5)\n"
         "  --max-login-tries N         wrong passwords per login flow (default 5)\n"
         "  --max-login-failures N      wrong passwords per account within --login-failure-window (default 20)\n"
         "  --login-failure-window DURATION (default 15m)\n"
         "  --max-codes N               verification codes mailed to one address within\n"
         "                              --auth-request-lifetime (default 5, at most 20)\n"
         "  --cleanup-interval DURATION how often expired sessions and stale sign-up records are deleted (default 10m)\n"
         "  --workers N                 threads that serve connections (default 4)\n"
         "Environment: QUORVANE_LISTEN, QUORVANE_DATA_DIR, QUORVANE_MAIL, QUORVANE_PUBLIC_URL,\n"
         "  QUORVANE_ADMINS (comma-separated), QUORVANE_TLS_CERT, QUORVANE_TLS_KEY.\n";
}

ServerConfig parseCommandLine(int argc, const char* const* argv) {
  ServerConfig config;
  // Names of the value options found on the command line; the environment step below skips the
  // settings whose option is recorded here.
  std::map<std::string, bool> seen;
  bool originsGiven = false;

  using Setter = std::function<void(const std::string&)>;
  // The setters capture config and originsGiven by reference and throw on a bad value, so parsing
  // stops at the first wrong option. A new option that takes a value needs an entry here and a
  // line in usage().
  const std::map<std::string, Setter, std::less<>> withValue = {
      {"listen", [&](const std::string& v) { parseListen(config, v); }},
      {"data-dir", [&](const std::string& v) { config.dataDir = v; }},
      {"mail", [&](const std::string& v) { checkMail(v); config.mail = v; }},
      {"mail-from", [&](const std::string& v) { config.mailFrom = v; }},
      {"tls-cert", [&](const std::string& v) { config.tlsCert = v; }},
      {"tls-key", [&](const std::string& v) { config.tlsKey = v; }},
      {"public-url", [&](const std::string& v) { config.publicUrl = v; }},
      {"admin", [&](const std::string& v) { config.admins.push_back(v); }},
      {"allow-origin",
       [&](const std::string& v) {
         // The first origin given replaces the default list; later ones are added to it.
         if (!originsGiven) config.allowedOrigins.clear();
         originsGiven = true;
         if (v == "*") throw Failure("--allow-origin needs explicit origins; \"*\" is not accepted");
         config.allowedOrigins.push_back(v);
       }},
      {"session-lifetime", [&](const std::string& v) { config.sessionLifetime = parseDuration("session-lifetime", v); }},
      {"max-request-age", [&](const std::string& v) { config.maxRequestAge = parseDuration("max-request-age", v); }},
      {"max-request-size",
       [&](const std::string& v) {
         config.maxRequestSize = static_cast<std::size_t>(parseNumber("max-request-size", v, 1024, std::int64_t(1) << 32));
       }},
      {"auth-request-lifetime",
       [&](const std::string& v) { config.authRequestLifetime = parseDuration("auth-request-lifetime", v); }},
      {"max-auth-tries", [&](const std::string& v) { config.maxAuthTries = int(parseNumber("max-auth-tries", v, 1, 1000)); }},
      {"max-login-tries",
       [&](const std::string& v) { config.maxLoginTriesPerFlow = int(parseNumber("max-login-tries", v, 1, 1000)); }},
      {"max-login-failures",
       [&](const std::string& v) { config.maxLoginFailuresPerAccount = int(parseNumber("max-login-failures", v, 1, 100000)); }},
      {"login-failure-window",
       [&](const std::string& v) { config.loginFailureWindow = parseDuration("login-failure-window", v); }},
      {"max-codes", [&](const std::string& v) { config.maxCodesPerAddress = int(parseNumber("max-codes", v, 1, 20)); }},
      {"cleanup-interval", [&](const std::string& v) { config.cleanupInterval = parseDuration("cleanup-interval", v); }},
      {"workers", [&](const std::string& v) { config.workerThreads = int(parseNumber("workers", v, 1, 256)); }},
  };

  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (!arg.starts_with("--")) throw Failure("Unexpected argument: " + arg);
    std::string name = arg.substr(2);
    std::optional<std::string> value;
    // Only the first "=" splits, so "--data-dir=a=b" gives the value "a=b". "--data-dir=" gives an
    // empty value and does not take the next argument.
    if (const auto eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    // This is the one switch without a value. Written with "=", it falls through to the table and
    // is reported as unknown.
    if (name == "behind-proxy" && !value) {
      config.behindProxy = true;
      continue;
    }
    const auto it = withValue.find(name);
    if (it == withValue.end()) throw Failure("Unknown option: --" + name);
    if (!value) {
      if (i + 1 >= argc) throw Failure("Option --" + name + " needs a value");
      // The next argument is taken as the value even if it begins with "--"; the increment keeps
      // the loop from reading it again as an option.
      value = argv[++i];
    }
    seen[name] = true;
    // Repeating an option runs its setter again: the last value wins, except for admin and
    // allow-origin, which collect theirs.
    it->second(*value);
  }

  const auto env = [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    // A variable set to the empty string counts as not set, so the default stays.
    if (v == nullptr || *v == 0) return std::nullopt;
    return std::string(v);
  };
  if (!seen["listen"]) if (auto v = env("QUORVANE_LISTEN")) parseListen(config, *v);
  if (!seen["data-dir"]) if (auto v = env("QUORVANE_DATA_DIR")) config.dataDir = *v;
  // The variable passes the same check as the option, before it is stored.
  if (!seen["mail"]) if (auto v = env("QUORVANE_MAIL")) { checkMail(*v); config.mail = *v; }
  if (!seen["public-url"]) if (auto v = env("QUORVANE_PUBLIC_URL")) config.publicUrl = *v;
  if (!seen["tls-cert"]) if (auto v = env("QUORVANE_TLS_CERT")) config.tlsCert = *v;
  if (!seen["tls-key"]) if (auto v = env("QUORVANE_TLS_KEY")) config.tlsKey = *v;
  // A single --admin on the command line sets the whole environment list aside; the two are not
  // merged.
  if (!seen["admin"]) {
    if (auto v = env("QUORVANE_ADMINS")) {
      std::size_t start = 0;
      while (start <= v->size()) {
        const auto comma = v->find(',', start);
        std::string item = v->substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // Empty items are skipped, so "a,,b," gives a and b. Spaces around an item are kept here;
        // requireAdmin trims them when it compares.
        if (!item.empty()) config.admins.push_back(item);
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
    }
  }

  // Checked after the environment is merged, so the certificate may come from an option and the
  // key from a variable.
  if (config.tlsCert.has_value() != config.tlsKey.has_value())
    throw Failure("--tls-cert and --tls-key go together");
  if (!isLoopback(config.listenHost) && !config.tlsCert && !config.behindProxy)
    throw Failure("Refusing to listen on " + config.listenHost +
                  " without TLS: give --tls-cert and --tls-key, or --behind-proxy when a reverse proxy "
                  "terminates TLS");
  return config;
}

}  // namespace qv::server
