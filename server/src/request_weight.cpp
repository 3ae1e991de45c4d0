#include "request_weight.hpp"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <string>

namespace qv::server {
namespace {

// Operations that read or write one small record: answered where they arrive.
constexpr std::array<std::string_view, 12> kQuick = {
    "getAccount",  "updateAccount",       "getAuthInfo",         "getOrg",
    "getInvite",   "revokeSession",       "removeTrustedDevice", "completeAuthRequest",
    "getKeyStoreEntry", "createKeyStoreEntry", "deleteKeyStoreEntry", "deleteAuthenticator",
};

constexpr std::size_t kQuickBodyLimit = 64 * 1024;

}  // namespace

bool isSlowRequest(std::string_view body) {
  if (body.size() > kQuickBodyLimit) return true;
  // Clients write the method first: read it straight from the text when it is plain.
  constexpr std::string_view kHead = R"({"method":")";
  if (body.starts_with(kHead)) {
    const std::size_t end = body.find_first_of("\\\"", kHead.size());
    if (end != std::string_view::npos && body[end] == '"') {
      const std::string_view method = body.substr(kHead.size(), end - kHead.size());
      return std::find(kQuick.begin(), kQuick.end(), method) == kQuick.end();
    }
  }
  thread_local simdjson::ondemand::parser parser;
  const simdjson::padded_string padded(body);
  std::string_view method;
  simdjson::ondemand::document doc;
  if (parser.iterate(padded).get(doc) != simdjson::SUCCESS) return false;
  simdjson::ondemand::object object;
  if (doc.get_object().get(object) != simdjson::SUCCESS) return false;
  if (object["method"].get_string().get(method) != simdjson::SUCCESS) return false;  // refused quickly anyway
  return std::find(kQuick.begin(), kQuick.end(), method) == kQuick.end();
}

}  // namespace qv::server
