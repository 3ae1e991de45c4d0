// Server answers from outside, as the client decodes them: the body read as a response (which must write
// a raw form that reads back to the same text), its signature checked against a fixed session, and its
// result read as the record the first input byte selects. Every failure must be a clean coded failure.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "quorvane/encoding/error.hpp"
#include "quorvane/model/account.hpp"
#include "quorvane/model/vault.hpp"
#include "quorvane/protocol/api.hpp"
#include "quorvane/protocol/client.hpp"
#include "quorvane/protocol/session.hpp"
#include "quorvane/protocol/transport.hpp"

#include "fuzz_support.hpp"

namespace {

const qv::Session& fixedSession() {
  static const qv::Session session = [] {
    qv::Session s;
    s.id = "fuzz-session";
    s.key = qv::SecretBytes(qv::Bytes(32, 7));
    return s;
  }();
  return session;
}

template <class T>
void readAs(const qv::Json& result) {
  try {
    (void)qv::Client::readResult<T>(result);
  } catch (const qv::Err& e) {
    if (!e.is(qv::ErrorCode::ENCODING_ERROR)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  qv::Response response;
  if (qv::fuzz::roundTrip(text, response) == nullptr) return 0;
  (void)fixedSession().verify(response);
  switch (data[0] % 8) {
    case 0: readAs<qv::Session>(response.result); break;
    case 1: readAs<qv::Account>(response.result); break;
    case 2: readAs<qv::Vault>(response.result); break;
    case 3: readAs<qv::StartAuthRequestResponse>(response.result); break;
    case 4: readAs<qv::StartCreateSessionResponse>(response.result); break;
    case 5: readAs<qv::AuthInfo>(response.result); break;
    case 6: readAs<qv::ListResponse>(response.result); break;
    default: readAs<qv::CompleteAuthRequestResponse>(response.result); break;
  }
  return 0;
}
