/*
 * Converts log records to and from JSON. The small parts, LogAccount and LogContext, have
 * hand-written codecs that write and read member by member, while the two entry types only declare
 * field tables. A context holds an account, so the two codecs work together when an entry is
 * written or read.
 */
#include "quorvane/protocol/log_entry.hpp"

#include "quorvane/model/plain_record.hpp"

namespace qv {

// Names and members here must match decode below: one written but not read would be lost on the
// way back.
std::optional<Json> Codec<LogAccount>::encode(const LogAccount& v, std::string_view) {
  JsonObject out;
  detail::writeMember(out, "email", v.email);
  detail::writeMember(out, "id", v.id);
  detail::writeMember(out, "name", v.name);
  return Json(std::move(out));
}

void Codec<LogAccount>::decode(Json&& raw, LogAccount& out) {
  JsonObject& object = detail::plainObject(raw);
  // Starts from a fresh value, so a member absent from the JSON cannot keep what out held before.
  out = LogAccount{};
  detail::readMember(object, "email", out.email);
  detail::readMember(object, "id", out.id);
  detail::readMember(object, "name", out.name);
}

std::optional<Json> Codec<LogContext>::encode(const LogContext& v, std::string_view) {
  JsonObject out;
  detail::writeMember(out, "id", v.id);
  detail::writeMember(out, "account", v.account);
  detail::writeMember(out, "device", v.device);
  detail::writeMember(out, "sessionId", v.sessionId);
  detail::writeMember(out, "location", v.location);
  return Json(std::move(out));
}

void Codec<LogContext>::decode(Json&& raw, LogContext& out) {
  JsonObject& object = detail::plainObject(raw);
  // The reset covers the nested account, device and location too, so nothing of an earlier context
  // is left in a reused object.
  out = LogContext{};
  detail::readMember(object, "id", out.id);
  detail::readMember(object, "account", out.account);
  detail::readMember(object, "device", out.device);
  detail::readMember(object, "sessionId", out.sessionId);
  detail::readMember(object, "location", out.location);
}

FieldTable ChangeLogEntry::makeFields() {
  return Fields<ChangeLogEntry>()
      .add("id", &ChangeLogEntry::id)
      .add("time", &ChangeLogEntry::time)
      .add("context", &ChangeLogEntry::context)
      .add("action", &ChangeLogEntry::action)
      .add("before", &ChangeLogEntry::before)
      .add("after", &ChangeLogEntry::after)
      .build();
}

// Shares id, time and context with ChangeLogEntry, but each table is spelled out on its own, so a
// change to a common field has to be made in both.
FieldTable RequestLogEntry::makeFields() {
  return Fields<RequestLogEntry>()
      .add("id", &RequestLogEntry::id)
      .add("time", &RequestLogEntry::time)
      .add("context", &RequestLogEntry::context)
      .add("responseTime", &RequestLogEntry::responseTime)
      .add("request", &RequestLogEntry::request)
      .build();
}

}  // namespace qv
