/*
 * Computes and checks HMAC-based one-time codes, and reads and writes the otpauth addresses that
 * carry their settings. totp turns a time into a counter and hands it to hotp; validateHotp calls
 * hotp for each counter in a window. For addresses, addressQuery checks the syntax and isolates
 * the query, and queryParam picks values out of it. parseURL returns only the secret and
 * totpOptionsFromURL only the options, so reading a whole address takes both calls. Bad input is
 * reported by exceptions, whereas a wrong code simply gives false.
 */
#include "quorvane/tools/otp.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <vector>

#include "quorvane/crypto/crypto.hpp"
#include "quorvane/crypto/crypto_params.hpp"
#include "quorvane/encoding/base32.hpp"
#include "quorvane/encoding/encoding.hpp"
#include "quorvane/encoding/error.hpp"
#include "quorvane/tools/otp_secret.hpp"

namespace qv {
namespace {

// Up to this value a double holds every whole number exactly, which matters because hotp passes
// the counter to numToBytes as a double.
constexpr std::int64_t kMaxCounter = (std::int64_t{1} << 53) - 1;

void checkDigits(int digits) {
  // A code is taken from a 31-bit number, which has at most 10 decimal digits.
  if (digits < 1 || digits > 10) throw Failure("The number of digits must be between 1 and 10");
}

// Plain range tests do not depend on the locale, and bytes above 0x7F are simply not letters.
bool isAsciiAlpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isAsciiDigit(char c) {
  return c >= '0' && c <= '9';
}
bool isAsciiAlnum(char c) {
  return isAsciiAlpha(c) || isAsciiDigit(c);
}

// Gives -1 for anything but a hex digit, so callers test for a negative result.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Characters that may not appear in a host name (IPv6 literals in brackets aside).
bool isForbiddenHostChar(char c) {
  using namespace std::string_view_literals;
  // The sv suffix keeps the length of the literal. As a plain C string the set would end at its
  // leading zero byte and match nothing.
  return "\0\t\n\r #/:<>?@[\\]^|"sv.find(c) != std::string_view::npos;
}

// Expects a lower-case scheme. For these schemes addressQuery assumes an authority, treats a
// backslash as a slash and lets no percent sign into the host.
bool isSpecialScheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

bool validHost(std::string_view host, bool special) {
  if (!host.empty() && host.front() == '[') {
    // The size test refuses "[]". Only the characters between the brackets are checked, not the
    // grouping of the IPv6 address.
    if (host.size() < 3 || host.back() != ']') return false;
    return std::all_of(host.begin() + 1, host.end() - 1,
                       [](char c) { return hexValue(c) >= 0 || c == ':' || c == '.'; });
  }
  // An empty host passes; addressQuery decides by scheme whether that is allowed.
  for (std::size_t i = 0; i < host.size(); ++i) {
    const char c = host[i];
    if (isForbiddenHostChar(c) || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    // For other schemes a percent sign needs two hex digits after it: "%41" passes, "%4" does not.
    if (c == '%' &&
        (special || i + 2 >= host.size() || hexValue(host[i + 1]) < 0 || hexValue(host[i + 2]) < 0))
      return false;
  }
  return true;
}

bool validPort(std::string_view port) {
  std::uint32_t value = 0;
  for (char c : port) {
    if (!isAsciiDigit(c)) return false;
    // The cap stops a long run of digits from wrapping round to a small number. Once reached it
    // stays, and it is well above 65535. An empty port counts as 0 and passes.
    value = std::min<std::uint32_t>(value * 10 + static_cast<std::uint32_t>(c - '0'), 1000000);
  }
  return value <= 65535;
}

// Checks that the text is an absolute address (scheme, optional authority, path, query, fragment)
// and returns its query (without "?"), or nothing when the address has none.
std::optional<std::string> addressQuery(std::string_view input) {
  // Leading and trailing controls and spaces are ignored, as are tabs and line breaks anywhere.
  auto isC0OrSpace = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!input.empty() && isC0OrSpace(input.front())) input.remove_prefix(1);
  while (!input.empty() && isC0OrSpace(input.back())) input.remove_suffix(1);
  std::string text;
  text.reserve(input.size());
  for (char c : input)
    if (c != '\t' && c != '\n' && c != '\r') text.push_back(c);

  std::size_t i = 0;
  if (text.empty() || !isAsciiAlpha(text[0])) throw Failure("Invalid URL");
  while (i < text.size() && (isAsciiAlnum(text[i]) || text[i] == '+' || text[i] == '-' || text[i] == '.'))
    ++i;
  if (i == text.size() || text[i] != ':') throw Failure("Invalid URL");
  std::string scheme = text.substr(0, i);
  for (auto& c : scheme) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  const bool special = isSpecialScheme(scheme);
  std::string_view rest = std::string_view(text).substr(i + 1);

  auto isSlash = [special](char c) { return c == '/' || (special && c == '\\'); };
  // Special schemes have an authority even without slashes, as in "http:host"; others need exactly
  // "//" to start one.
  const bool hasAuthority = special || (rest.size() >= 2 && rest[0] == '/' && rest[1] == '/');
  if (hasAuthority) {
    std::size_t start = 0;
    while (start < rest.size() && isSlash(rest[start])) ++start;
    if (!special) start = 2;
    std::size_t end = start;
    while (end < rest.size() && !isSlash(rest[end]) && rest[end] != '?' && rest[end] != '#') ++end;
    std::string_view authority = rest.substr(start, end - start);
    // The last "@" ends the user info, so an earlier one in a password does not end up in the
    // host.
    const std::size_t at = authority.rfind('@');
    std::string_view hostPort = at == std::string_view::npos ? authority : authority.substr(at + 1);
    std::string_view host = hostPort;
    std::string_view port;
    const std::size_t bracket = hostPort.rfind(']');
    const std::size_t colon = hostPort.rfind(':');
    // A colon inside brackets belongs to the IPv6 address. In "[::1]" the last colon comes before
    // the bracket, so there is no port; in "[::1]:80" it comes after, and the port is "80".
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
      host = hostPort.substr(0, colon);
      port = hostPort.substr(colon + 1);
    }
    // A file address and addresses of other schemes may leave the host empty.
    if (special && scheme != "file" && host.empty()) throw Failure("Invalid URL");
    if (!validHost(host, special) || !validPort(port)) throw Failure("Invalid URL");
    rest = rest.substr(end);
  }

  const std::size_t hash = rest.find('#');
  const std::size_t question = rest.find('?');
  // A "?" after the "#" is part of the fragment, so "a:b#c?d" has no query.
  if (question == std::string_view::npos || (hash != std::string_view::npos && hash < question))
    return std::nullopt;
  const std::size_t queryEnd = hash == std::string_view::npos ? rest.size() : hash;
  // An address ending in a bare "?" gives an empty query, not a missing one.
  return std::string(rest.substr(question + 1, queryEnd - question - 1));
}

// application/x-www-form-urlencoded decoding of one name or value, as valid UTF-8.
std::string formDecode(std::string_view text) { return toValidUtf8(detail::decodeQueryComponent(text)); }

// The first value of a query parameter, or nothing when the query has none of that name.
std::optional<std::string> queryParam(std::string_view query, std::string_view name) {
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    // Empty pairs, as in "a=1&&b=2", are skipped.
    if (pair.empty()) continue;
    const std::size_t eq = pair.find('=');
    // Names are decoded before the comparison, so "s%65cret" matches "secret". Case matters.
    if (formDecode(pair.substr(0, eq)) != name) continue;
    // A name without "=" is present with an empty value, which callers can tell from a missing
    // one.
    return eq == std::string_view::npos ? std::string() : formDecode(pair.substr(eq + 1));
  }
  return std::nullopt;
}

void appendPercent(std::string& out, unsigned char byte) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out.push_back('%');
  // Each half of the byte picks one digit: 0x3A gives "%3A". The parameter is unsigned so that
  // bytes above 0x7F still index within the table.
  out.push_back(kHex[byte >> 4]);
  out.push_back(kHex[byte & 0x0F]);
}

// application/x-www-form-urlencoded encoding: letters, digits and * - . _ stay, space becomes "+".
std::string formEncode(std::string_view text) {
  std::string out;
  for (char c : toValidUtf8(text)) {
    if (isAsciiAlnum(c) || c == '*' || c == '-' || c == '.' || c == '_')
      out.push_back(c);
    else if (c == ' ')
      out.push_back('+');
    else
      appendPercent(out, static_cast<unsigned char>(c));
  }
  return out;
}

// URI component encoding: letters, digits and - _ . ! ~ * ' ( ) stay.
std::string encodeURIComponent(std::string_view text) {
  // Here a space becomes "%20", not "+", because a plus sign stands for a space only in a query.
  std::string out;
  for (char c : toValidUtf8(text)) {
    if (isAsciiAlnum(c) || c == '-' || c == '_' || c == '.' || c == '!' || c == '~' || c == '*' ||
        c == '\'' || c == '(' || c == ')')
      out.push_back(c);
    else
      appendPercent(out, static_cast<unsigned char>(c));
  }
  return out;
}

}  // namespace

// Signs the counter with the secret, picks four bytes of the result and keeps their last decimal
// digits. The settings and the secret are checked before the crypto provider is used.
std::string hotp(BytesView secret, std::int64_t counter, const HotpOptions& options) {
  checkDigits(options.digits);
  if (secret.empty()) throw Failure("Invalid secret");
  if (counter < 0 || counter > kMaxCounter)
    throw Err(ErrorCode::ENCODING_ERROR, "Number must be a non-negative integer below 2^53");
  const Bytes message = numToBytes(static_cast<double>(counter));
  // The key length is given in bits: a 20-byte secret gives 160.
  const HMACParams params(options.hash, static_cast<std::int64_t>(secret.size()) * 8);
  const SecretBytes mac = SecretBytes::adopt(getCryptoProvider().sign(secret, message, params));
  // The offset below is at most 15 and four bytes are read from it, so index 18 is the highest
  // touched.
  if (mac.size() < 20) throw Err(ErrorCode::ENCRYPTION_FAILED, "Unexpected HMAC length");

  const std::size_t offset = mac[mac.size() - 1] & 0x0F;
  // Clearing the top bit leaves a number below 2^31.
  const std::uint32_t number = (static_cast<std::uint32_t>(mac[offset] & 0x7F) << 24) |
                               (static_cast<std::uint32_t>(mac[offset + 1]) << 16) |
                               (static_cast<std::uint32_t>(mac[offset + 2]) << 8) |
                               static_cast<std::uint32_t>(mac[offset + 3]);
  // Ten digits give 10^10, which does not fit in 32 bits.
  std::uint64_t modulus = 1;
  for (int i = 0; i < options.digits; ++i) modulus *= 10;
  // With 6 digits, 1000042 leaves 42, and the padding makes it "000042". The remainder never has
  // more than the requested digits, so the padding length cannot go below zero.
  std::string code = std::to_string(number % modulus);
  code.insert(0, static_cast<std::size_t>(options.digits) - code.size(), '0');
  return code;
}

// A time before the epoch gives a negative counter, which hotp refuses.
std::string totp(BytesView secret, std::int64_t timeMs, const TotpOptions& options) {
  return hotp(secret, getCounter(timeMs, options.interval), HotpOptions{options.hash, options.digits});
}

std::int64_t getCounter(std::int64_t timeMs, std::int64_t interval) {
  // The upper limit keeps the conversion to milliseconds from overflowing.
  if (interval <= 0 || interval > INT64_MAX / 1000)
    throw Failure("The interval must be a positive number of seconds");
  const std::int64_t step = interval * 1000;
  std::int64_t counter = timeMs / step;
  // Integer division rounds towards zero, so -1 ms with a 30 s interval gives 0 and is corrected
  // to -1. 59000 ms gives 1.
  if (timeMs % step != 0 && timeMs < 0) --counter;  // round towards minus infinity
  return counter;
}

bool validateHotp(BytesView secret, std::string_view code, double counter,
                  const ValidateHotpOptions& options) {
  constexpr double kLimit = 9007199254740992.0;  // 2^53
  // Also refuses NaN and infinity, so the cast to an integer below is well defined.
  if (!std::isfinite(counter) || std::fabs(counter) >= kLimit)
    throw Err(ErrorCode::ENCODING_ERROR, "Number must be a non-negative integer below 2^53");
  checkDigits(options.digits);
  const auto center = static_cast<std::int64_t>(std::floor(counter));
  // The window is clamped so that the bounds cannot overflow; counters outside 0 … 2^53 − 1 have no code.
  const std::int64_t window = std::min<std::int64_t>(options.window, std::int64_t{1} << 54);
  // For counter 0 and window 1 the range -1 to 1 becomes 0 to 1. If the start ends up above the
  // end, no code is tried and the result is false.
  const std::int64_t from = std::max<std::int64_t>(center - window, 0);
  const std::int64_t to = std::min<std::int64_t>(center + window, kMaxCounter);

  const HotpOptions hotpOptions{options.hash, options.digits};
  std::vector<std::string> candidates;
  // Every code in the window is computed before the first comparison, so the HMAC work does not
  // depend on which one matches. The cost grows with the window: one HMAC and one stored string
  // per counter.
  for (std::int64_t c = from; c <= to; ++c) candidates.push_back(hotp(secret, c, hotpOptions));

  CryptoProvider& provider = getCryptoProvider();
  const BytesView given = asBytes(code);
  for (const auto& candidate : candidates)
    if (provider.timingSafeEqual(given, asBytes(candidate))) return true;
  return false;
}

std::string generateSecret() {
  // 16 bytes make a 128-bit secret.
  const SecretBytes bytes = SecretBytes::adopt(getCryptoProvider().randomBytes(16));
  return bytesToBase32(bytes);
}

SecretBytes decodeSecret(std::string_view base32) {
  return SecretBytes::adopt(base32ToBytes(base32));
}

std::string parseURL(std::string_view text) {
  const std::optional<std::string> query = addressQuery(text);
  std::optional<std::string> secret = query ? queryParam(*query, "secret") : std::nullopt;
  if (!secret) throw Failure("Invalid secret");
  // Decoding is only a check here. The caller gets the base32 text and decodes it with
  // decodeSecret. The scheme is not looked at, so any absolute address with a usable secret
  // parameter is accepted.
  if (decodeSecret(*secret).empty()) throw Failure("Invalid secret");
  return std::move(*secret);
}

TotpOptions totpOptionsFromURL(std::string_view text) {
  // Called first because it throws for text that is not an absolute address.
  const std::optional<std::string> query = addressQuery(text);
  std::string type;
  {
    // The type is the host of an otpauth address: otpauth://totp/label.
    std::string lower;
    for (char c : text) lower.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    const std::size_t start = lower.find("otpauth://");
    if (start != std::string::npos) {
      const std::size_t from = start + 10;
      type = lower.substr(from, lower.find_first_of("/?#", from) - from);
    }
  }
  // An empty type passes, so an address without the otpauth prefix is read as time-based.
  if (!type.empty() && type != "totp")
    throw Err(ErrorCode::NOT_SUPPORTED, "Only time-based (totp) one-time passwords are supported, not \"" + type + "\"");
  const auto param = [&](std::string_view name) {
    return query ? queryParam(*query, name) : std::nullopt;
  };
  // A whole positive number of at most nine digits; nothing otherwise.
  const auto number = [](const std::string& value) -> std::optional<std::int64_t> {
    // Nine digits always fit, so stoll cannot throw, and signs and spaces fail the digit test.
    // Zero is turned away after the conversion.
    if (value.empty() || value.size() > 9 || !std::all_of(value.begin(), value.end(), isAsciiDigit))
      return std::nullopt;
    const std::int64_t n = std::stoll(value);
    return n > 0 ? std::optional<std::int64_t>(n) : std::nullopt;
  };
  // Parameters missing from the address leave the defaults of TotpOptions in place.
  TotpOptions options;
  if (const std::optional<std::string> algorithm = param("algorithm")) {
    // Hyphens and case are dropped before matching, so "sha-256" and "SHA256" both select SHA-256.
    std::string name;
    for (char c : *algorithm)
      if (c != '-') name.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    if (name == "SHA1") options.hash = "SHA-1";
    else if (name == "SHA256") options.hash = "SHA-256";
    else if (name == "SHA512") options.hash = "SHA-512";
    else throw Err(ErrorCode::NOT_SUPPORTED, "Unsupported one-time password algorithm \"" + *algorithm + "\" (SHA1, SHA256 or SHA512)");
  }
  if (const std::optional<std::string> digits = param("digits")) {
    const std::optional<std::int64_t> n = number(*digits);
    // Narrower than checkDigits, which lets hotp make codes from 1 digit up.
    if (!n || *n < 6 || *n > 10)
      throw Err(ErrorCode::NOT_SUPPORTED, "Unsupported number of one-time password digits \"" + *digits + "\" (6 to 10)");
    options.digits = static_cast<int>(*n);
  }
  if (const std::optional<std::string> period = param("period")) {
    const std::optional<std::int64_t> n = number(*period);
    if (!n) throw Err(ErrorCode::NOT_SUPPORTED, "Unsupported one-time password period \"" + *period + "\" (a number of seconds)");
    options.interval = *n;
  }
  return options;
}

std::string generateURL(const OtpUrlParams& params) {
  std::string algorithm = params.hash;
  // Turns "SHA-256" into "SHA256", the spelling matched in totpOptionsFromURL.
  if (const std::size_t dash = algorithm.find('-'); dash != std::string::npos) algorithm.erase(dash, 1);
  std::string url = "otpauth://";
  url += params.type;
  url += '/';
  // Issuer and account are encoded separately, so a colon within either becomes "%3A" and the one
  // added between them stays the only separator.
  url += encodeURIComponent(params.issuer);
  url += ':';
  url += encodeURIComponent(params.account);
  // Query values use form encoding, which queryParam undoes when the address is read back.
  url += "?secret=" + formEncode(params.secret);
  url += "&issuer=" + formEncode(params.issuer);
  url += "&digits=" + std::to_string(params.digits);
  url += "&algorithm=" + formEncode(algorithm);
  url += "&period=" + std::to_string(params.interval);
  return url;
}

}  // namespace qv
