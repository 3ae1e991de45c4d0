// The administrative listings.

#include <algorithm>

#include "access.hpp"
#include "dispatcher.hpp"
#include "handlers.hpp"

namespace qv::server {
namespace {

struct Range {
  std::int64_t offset = 0;
  std::int64_t limit = 100;
};

// Without a parameter the first 100 entries are read. Otherwise limit is held to 0 to 1000 and
// offset to at least 0: a limit of 5000 becomes 1000, an offset of -3 becomes 0.
Range readRange(const Json& input) {
  Range r;
  if (input.isNull()) return r;
  const Params p(input);
  if (auto limit = p.number("limit")) r.limit = std::clamp<std::int64_t>(std::int64_t(*limit), 0, 1000);
  if (auto offset = p.number("offset")) r.offset = std::max<std::int64_t>(std::int64_t(*offset), 0);
  return r;
}

Json listResponse(const Page& page, std::int64_t offset) {
  JsonObject out;
  Json items = Json::array();
  // Each item is a JSON text and is parsed here, so that it enters the answer as a JSON value and
  // not as a quoted string.
  for (const auto& text : page.items) items.push_back(unmarshal(text));
  out.append("items", std::move(items));
  out.append("offset", Json(static_cast<double>(offset)));
  out.append("total", Json(static_cast<double>(page.total)));
  out.append("kind", "listresponse");
  out.append("version", "4.0.0");
  return Json(std::move(out));
}

Handler listing(std::string_view source, bool isLog) {
  // The source name is copied into the handler, which lives on in the dispatcher's table. The
  // administrator check comes before the parameters are read.
  return [source = std::string(source), isLog](Call& call, const Json& input) {
    call.requireAdmin();
    const Range r = readRange(input);
    Storage& storage = call.services.storage;
    const Page page = isLog ? storage.listLog(source, r.offset, r.limit) : storage.list(source, r.offset, r.limit);
    return listResponse(page, r.offset);
  };
}

}  // namespace

void registerAdminHandlers(Dispatcher& dispatcher) {
  dispatcher.add("listAccounts", true, listing(kAccountKind, false));
  dispatcher.add("listOrgs", true, listing(kOrgKind, false));
  dispatcher.add("listChangeLogEntries", true, listing("change", true));
  dispatcher.add("listRequestLogEntries", true, listing("request", true));
}

}  // namespace qv::server
