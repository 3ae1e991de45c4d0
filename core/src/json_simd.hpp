#pragma once
// Private bridge between simdjson's parsed documents and Json values, for readers that walk a parsed
// document themselves (the item collection reader) and hand unusual parts to the generic record reader.

#include <simdjson.h>

#include "quorvane/json.hpp"

namespace qv::detail {

/// The Json value of one element of a parsed document, exactly as `unmarshal` builds it (member order,
/// repeated keys, numbers).
[[nodiscard]] Json jsonFromElement(simdjson::dom::element element);

}  // namespace qv::detail
