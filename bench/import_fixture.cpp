/*
 * Turns the JSON of the synthetic collection into CSV text, one row per item. Name, joined tags
 * and four named fields become cells, quoted only where a comma, quote or line break requires it.
 */
#include "import_fixture.hpp"

#include <string>
#include <string_view>

#include "quorvane/encoding/json.hpp"
#include "synthetic.hpp"

namespace qv::bench {
namespace {

void appendCell(std::string& out, std::string_view cell) {
  if (cell.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += cell;
    return;
  }
  out.push_back('"');
  for (const char c : cell) {
    // Quotes inside a cell are doubled: a"b is written as "a""b".
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

// A missing or non-string member gives an empty cell.
std::string_view text(const Json* value) {
  return value != nullptr && value->isString() ? std::string_view(value->asString()) : std::string_view();
}

}  // namespace

std::string syntheticCsvText(int n) {
  static constexpr std::string_view kFieldNames[] = {"Username", "Password", "URL", "Note"};
  const Json collection = unmarshal(syntheticCollectionText(n));
  std::string out = "name,tags,Username,Password,URL,Note\n";
  out.reserve(static_cast<std::size_t>(n) * 128);
  for (const Json& item : collection.find("items")->asArray()) {
    appendCell(out, text(item.find("name")));
    out.push_back(',');
    std::string tags;
    for (const Json& tag : item.find("tags")->asArray()) {
      // Two tags a and b become a,b, whose comma then makes appendCell quote the cell.
      if (!tags.empty()) tags.push_back(',');
      tags += tag.asString();
    }
    appendCell(out, tags);
    for (const std::string_view name : kFieldNames) {
      // Stays empty if no field has this name; among duplicates the last one wins.
      std::string_view value;
      for (const Json& field : item.find("fields")->asArray())
        if (text(field.find("name")) == name) value = text(field.find("value"));
      out.push_back(',');
      appendCell(out, value);
    }
    out.push_back('\n');
  }
  return out;
}

}  // namespace qv::bench
