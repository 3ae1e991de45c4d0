/*
 * Maps the request, response and error messages to and from JSON and builds the text that joins a
 * session id, a time and a JSON value. The field tables tie JSON names to members. Both signedText
 * forms lay out their parts as id, underscore, ISO time, underscore, value, so a change to one
 * needs the same change in the other.
 */
#include "quorvane/protocol/transport.hpp"

#include "quorvane/encoding/json_writer.hpp"
#include "quorvane/model/plain_record.hpp"

namespace qv {

FieldTable RequestAuthentication::makeFields() {
  return Fields<RequestAuthentication>()
      .add("session", &RequestAuthentication::session)
      .add("time", &RequestAuthentication::time)
      .add("signature", &RequestAuthentication::signature)
      .build();
}

FieldTable Request::makeFields() {
  return Fields<Request>()
      .add("method", &Request::method)
      .add("params", &Request::params)
      .add("device", &Request::device)
      .add("auth", &Request::auth)
      .build();
}

void Request::writeJSON(JsonWriter& out) const {
  // Returning true tells writeMembers that the callback has written the member itself; false
  // leaves it to the usual path. Only params is taken over.
  writeMembers(out, [this](std::string_view name, JsonWriter& w, bool& first) {
    if (name != "params") return false;
    beginMember(w, name, first);
    w.value(params);
    return true;
  });
}

std::optional<Json> Codec<ResponseError>::encode(const ResponseError& v, std::string_view) {
  JsonObject out;
  out.append("code", Json(v.code));
  out.append("message", Json(v.message));
  return Json(std::move(out));
}

void Codec<ResponseError>::decode(Json&& raw, ResponseError& out) {
  JsonObject& object = detail::plainObject(raw);
  // Reset first, so a reused object cannot carry a code or message over from an earlier decode.
  out = ResponseError{};
  detail::readMember(object, "code", out.code);
  detail::readMember(object, "message", out.message);
}

FieldTable Response::makeFields() {
  return Fields<Response>()
      .add("result", &Response::result)
      .add("error", &Response::error)
      .add("auth", &Response::auth)
      .build();
}

std::string signedText(std::string_view sessionId, const Timestamp& time, const Json& value) {
  std::string text;
  // The 26 bytes are for the two underscores and the time. The JSON length is not known yet, so
  // the string may still grow.
  text.reserve(sessionId.size() + 26);
  text.append(sessionId);
  text.push_back('_');
  text.append(time.toISOString());
  text.push_back('_');
  marshalTo(text, value);
  return text;
}

// Takes JSON that is already serialised. It matches the other form only if that text equals what
// marshalTo writes for the value.
std::string signedText(std::string_view sessionId, const Timestamp& time, std::string_view canonical) {
  std::string text;
  text.reserve(sessionId.size() + 26 + canonical.size());
  text.append(sessionId);
  text.push_back('_');
  text.append(time.toISOString());
  text.push_back('_');
  text.append(canonical);
  return text;
}

}  // namespace qv
