// CSV exports of other password managers whose columns are fixed: LastPass, Dashlane, KeePass,
// NordPass, iCloud, Chrome and Firefox. Each row after the header with more than one cell is an item.
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "import_support.hpp"
#include "quorvane/encoding/translate.hpp"
#include "quorvane/exchange/import.hpp"
#include "quorvane/model/field.hpp"
#include "quorvane/model/item.hpp"
#include "quorvane/tools/otp_secret.hpp"

namespace qv {

namespace {

using Row = std::span<const std::string_view>;
using importing::cellAt;

// The items being read, with the field names of the interface language looked up once.
class ItemBuilder {
 public:
  ItemBuilder()
      : username_(translate("Username")), password_(translate("Password")), url_(translate("URL")) {}

  // Starts an item's fields with "Username", "Password" and "URL", also when they are empty.
  [[nodiscard]] std::vector<Field> start(std::string_view username, std::string_view password,
                                         std::string_view url) const {
    std::vector<Field> fields;
    fields.reserve(6);
    fields.emplace_back(FieldType::Username, username_, std::string(username));
    fields.emplace_back(FieldType::Password, password_, std::string(password));
    fields.emplace_back(FieldType::Url, url_, std::string(url));
    return fields;
  }

  // The translated name of a further field (looked up once per import).
  const std::string& name(std::string_view source) {
    for (const auto& [key, translated] : names_)
      if (key == source) return translated;
    return names_.emplace_back(source, translate(source)).second;
  }

  // Adds a further field when its value is not empty.
  void add(std::vector<Field>& fields, FieldType type, std::string_view source, std::string_view value) {
    if (!value.empty()) fields.emplace_back(type, name(source), std::string(value));
  }

  // Finishes an item; a non-empty `tag` becomes its only tag.
  void finish(std::string_view name, std::vector<Field> fields, std::string_view tag = {}) {
    std::vector<std::string> tags;
    if (!tag.empty()) tags.emplace_back(tag);
    ids_.add(items_, name, std::move(fields), std::move(tags));
  }

  [[nodiscard]] std::vector<VaultItem> take() { return std::move(items_); }

 private:
  std::string username_;
  std::string password_;
  std::string url_;
  std::vector<std::pair<std::string_view, std::string>> names_;
  importing::ItemIds ids_;
  std::vector<VaultItem> items_;
};

// Calls `each` with every row after the header that has more than one cell.
template <class Each>
void forEachRecord(const csv::CsvTable& table, Each&& each) {
  for (std::size_t r = 1; r < table.size(); ++r) {
    const Row row = table.row(r);
    if (row.size() > 1) each(row);
  }
}

bool rowEquals(Row row, std::span<const std::string_view> expected) {
  if (row.size() != expected.size()) return false;
  for (std::size_t i = 0; i < row.size(); ++i)
    if (row[i] != expected[i]) return false;
  return true;
}

// The lines of a text, split at every line break (CR LF, LF or CR).
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n' && text[i] != '\r') continue;
    lines.push_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  lines.push_back(text.substr(start));
  return lines;
}

// The text with the first occurrence of `part` taken out.
std::string withoutFirst(std::string text, std::string_view part) {
  const std::size_t at = text.find(part);
  if (at != std::string::npos) text.erase(at, part.size());
  return text;
}

constexpr std::array<std::string_view, 8> kLastPassCurrent = {"url",   "username", "password", "totp",
                                                              "extra", "name",     "grouping", "fav"};

}  // namespace

std::vector<VaultItem> asLastPass(std::string_view text) {
  const csv::CsvTable table = importing::readCsv(text);
  if (table.empty()) return {};
  // The current layout has the one-time password fourth; every other header is the older layout.
  const bool current = rowEquals(table.row(0), kLastPassCurrent);
  const std::size_t extraAt = current ? 4 : 3;
  const std::size_t nameAt = current ? 5 : 4;
  const std::size_t groupingAt = current ? 6 : 5;
  const std::size_t totpAt = current ? 3 : 7;

  ItemBuilder builder;
  forEachRecord(table, [&](Row row) {
    const std::string_view url = cellAt(row, 0);
    const std::string_view extra = cellAt(row, extraAt);
    std::vector<Field> fields = builder.start(cellAt(row, 1), cellAt(row, 2), url);
    if (url == "http://sn") {
      // A secure note: each "name:value" line of the extra text is a field of its own; the note
      // has no address and its type line is dropped.
      fields.erase(fields.begin() + 2);
      for (const std::string_view line : splitLines(extra)) {
        if (line.empty()) continue;
        const std::size_t colon = line.find(':');
        const std::string_view name =
            colon == std::string_view::npos ? std::string_view() : line.substr(0, colon);
        const std::string_view value = colon == std::string_view::npos ? line : line.substr(colon + 1);
        if (name == "NoteType") continue;
        fields.emplace_back(FieldType::Text, std::string(name), std::string(value));
      }
    } else {
      fields.emplace_back(FieldType::Note, builder.name("Notes"), std::string(extra));
    }
    builder.add(fields, FieldType::Totp, "One-Time Password", cellAt(row, totpAt));
    builder.finish(cellAt(row, nameAt), std::move(fields), cellAt(row, groupingAt));
  });
  return builder.take();
}

std::vector<VaultItem> asDashlane(std::string_view text) {
  const csv::CsvTable table = importing::readCsv(text);
  ItemBuilder builder;
  forEachRecord(table, [&](Row row) {
    std::vector<Field> fields = builder.start(cellAt(row, 0), cellAt(row, 4), cellAt(row, 6));
    builder.add(fields, FieldType::Username, "Other Username", cellAt(row, 1));
    builder.add(fields, FieldType::Username, "Other Username", cellAt(row, 2));
    builder.add(fields, FieldType::Note, "Notes", cellAt(row, 5));
    builder.add(fields, FieldType::Totp, "One-Time Password", cellAt(row, 8));
    builder.finish(cellAt(row, 3), std::move(fields), cellAt(row, 7));
  });
  return builder.take();
}

std::vector<VaultItem> asKeePass(std::string_view text) {
  const csv::CsvTable table = importing::readCsv(text);
  ItemBuilder builder;
  forEachRecord(table, [&](Row row) {
    std::vector<Field> fields = builder.start(cellAt(row, 1), cellAt(row, 2), cellAt(row, 3));
    builder.add(fields, FieldType::Note, "Notes", cellAt(row, 4));
    builder.finish(cellAt(row, 0), std::move(fields));
  });
  return builder.take();
}

std::vector<VaultItem> asNordPass(std::string_view text) {
  struct Extra {
    std::size_t column;
    FieldType type;
    std::string_view name;
  };
  static constexpr std::array<Extra, 14> kExtras = {{
      {4, FieldType::Note, "Notes"},
      {5, FieldType::Text, "Cardholder Name"},
      {6, FieldType::Credit, "Card Number"},
      {7, FieldType::Pin, "CVC"},
      {8, FieldType::Date, "Expiry Date"},
      {9, FieldType::Text, "Zip Code"},
      {11, FieldType::Text, "Full Name"},
      {12, FieldType::Text, "Phone Number"},
      {13, FieldType::Email, "Email"},
      {14, FieldType::Text, "Address 1"},
      {15, FieldType::Text, "Address 2"},
      {16, FieldType::Text, "City"},
      {17, FieldType::Text, "Country"},
      {18, FieldType::Text, "State"},
  }};
  const csv::CsvTable table = importing::readCsv(text);
  ItemBuilder builder;
  forEachRecord(table, [&](Row row) {
    if (cellAt(row, 19) == "folder") return;
    std::vector<Field> fields = builder.start(cellAt(row, 2), cellAt(row, 3), cellAt(row, 1));
    for (const Extra& extra : kExtras) builder.add(fields, extra.type, extra.name, cellAt(row, extra.column));
    builder.finish(cellAt(row, 0), std::move(fields), cellAt(row, 10));
  });
  return builder.take();
}

std::vector<VaultItem> asICloud(std::string_view text) {
  const csv::CsvTable table = importing::readCsv(text);
  ItemBuilder builder;
  forEachRecord(table, [&](Row row) {
    std::vector<Field> fields = builder.start(cellAt(row, 2), cellAt(row, 3), cellAt(row, 1));
    builder.add(fields, FieldType::Note, "Notes", cellAt(row, 4));
    if (const std::string_view otpAuth = cellAt(row, 5); !otpAuth.empty()) {
      if (const std::optional<std::string> secret = detail::queryParameter(otpAuth, "secret"))
        builder.add(fields, FieldType::Totp, "One-Time Password", *secret);
    }
    builder.finish(cellAt(row, 0), std::move(fields));
  });
  return builder.take();
}

std::vector<VaultItem> asChrome(std::string_view text) {
  const csv::CsvTable table = importing::readCsv(text);
  ItemBuilder builder;
  forEachRecord(table, [&](Row row) {
    builder.finish(cellAt(row, 0), builder.start(cellAt(row, 2), cellAt(row, 3), cellAt(row, 1)));
  });
  return builder.take();
}

std::vector<VaultItem> asFirefox(std::string_view text) {
  const csv::CsvTable table = importing::readCsv(text);
  ItemBuilder builder;
  forEachRecord(table, [&](Row row) {
    const std::string_view url = cellAt(row, 0);
    if (url == "chrome://FirefoxAccounts") return;
    const std::string name = withoutFirst(withoutFirst(std::string(url), "https://"), "http://");
    builder.finish(name, builder.start(cellAt(row, 1), cellAt(row, 2), url));
  });
  return builder.take();
}

}  // namespace qv
