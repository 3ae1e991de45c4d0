// The import formats, the detection of a file's format and the dispatch to each format's reader.
#include <algorithm>
#include <array>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quorvane/containers/container.hpp"
#include "quorvane/encoding/error.hpp"
#include "quorvane/encoding/json.hpp"
#include "quorvane/encoding/text.hpp"
#include "quorvane/exchange/import.hpp"

namespace qv {

namespace {

// Looked up by enumerator or key, so the order does not affect lookups. A new CSV format also
// needs an entry in kCsvFormats, a case in importFile and, to be recognized, a line in kHeaders.
constexpr std::array<ImportFormatInfo, 12> kFormats = {{
    {ImportFormat::Csv, "csv", "CSV"},
    {ImportFormat::VendrelLegacy, "vendrel-legacy", "Vendrel (v2)"},
    {ImportFormat::LastPass, "lastpass", "LastPass"},
    {ImportFormat::PBES2, "zembra", "Encrypted Container"},
    {ImportFormat::OnePux, "1pux", "1Password (1pux)"},
    {ImportFormat::Bitwarden, "bitwarden", "Bitwarden (JSON)"},
    {ImportFormat::Dashlane, "dashlane", "Dashlane (CSV)"},
    {ImportFormat::KeePass, "keepass", "KeePass (CSV)"},
    {ImportFormat::NordPass, "nordpass", "NordPass (CSV)"},
    {ImportFormat::ICloud, "icloud", "iCloud (CSV)"},
    {ImportFormat::Chrome, "chrome", "Chrome (CSV)"},
    {ImportFormat::Firefox, "firefox", "Firefox (CSV)"},
}};

constexpr std::array<ImportFormat, 8> kCsvFormats = {
    ImportFormat::Csv,      ImportFormat::LastPass, ImportFormat::Dashlane, ImportFormat::KeePass,
    ImportFormat::NordPass, ImportFormat::ICloud,   ImportFormat::Chrome,   ImportFormat::Firefox,
};

// The header lines that identify the fixed-column formats, in the order they are tried.
struct KnownHeader {
  ImportFormat format;
  std::string_view line;
};
// Whole lines are compared, including the quotes around the KeePass and Firefox names. A prefix
// test would not do: the Chrome line is also the start of the NordPass one. LastPass has three
// lines because its totp column may be absent or in either of two places.
constexpr std::array<KnownHeader, 9> kHeaders = {{
    {ImportFormat::LastPass, "url,username,password,extra,name,grouping,fav"},
    {ImportFormat::LastPass, "url,username,password,extra,name,grouping,fav,totp"},
    {ImportFormat::LastPass, "url,username,password,totp,extra,name,grouping,fav"},
    {ImportFormat::Dashlane, "username,username2,username3,title,password,note,url,category,otpSecret"},
    {ImportFormat::KeePass, R"("Account","Login Name","Password","Web Site","Comments")"},
    {ImportFormat::NordPass,
     "name,url,username,password,note,cardholdername,cardnumber,cvc,expirydate,zipcode,folder,full_name,"
     "phone_number,email,address1,address2,city,country,state,type"},
    {ImportFormat::ICloud, "Title,URL,Username,Password,Notes,OTPAuth"},
    {ImportFormat::Chrome, "name,url,username,password"},
    {ImportFormat::Firefox,
     R"("url","username","password","httpRealm","formActionOrigin","guid","timeCreated","timeLastUsed",)"
     R"("timePasswordChanged")"},
}};

// True when a JSON value reads as the raw form of a password-based container. Both parameter
// records must be there: an object without them would otherwise read as an empty container.
bool isPBES2Container(const Json& value) {
  const Json* encryptionParams = value.find("encryptionParams");
  const Json* keyParams = value.find("keyParams");
  if (encryptionParams == nullptr || !encryptionParams->isObject() || keyParams == nullptr ||
      !keyParams->isObject())
    return false;
  // The conversion serves as the test and its result is dropped; whatever standard exception it
  // throws means "not this format".
  try {
    (void)fromRaw<PBES2Container>(value);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// The first line of a text (without a byte-order mark), trimmed.
std::string_view firstLine(std::string_view text) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  // Without a line break find_first_of gives npos and substr keeps the whole text. The result
  // views the input, so it must not outlive it.
  return trim(text.substr(0, text.find_first_of("\r\n")));
}

}  // namespace

const std::array<ImportFormatInfo, 12>& supportedFormats() {
  return kFormats;
}

std::span<const ImportFormat> csvSupportedFormats() {
  return kCsvFormats;
}

bool isCsvFormat(ImportFormat format) {
  return std::find(kCsvFormats.begin(), kCsvFormats.end(), format) != kCsvFormats.end();
}

// Searches by enumerator, so unlike a lookup by index it does not depend on the table's order.
const ImportFormatInfo& formatInfo(ImportFormat format) {
  for (const auto& info : kFormats)
    if (info.format == format) return info;
  return kFormats[0];  // every enumerator is in the table
}

// The key must match exactly, including case; an unknown one gives nothing instead of a default.
std::optional<ImportFormat> formatFromKey(std::string_view key) {
  for (const auto& info : kFormats)
    if (info.value == key) return info.format;
  return std::nullopt;
}

// These are the two formats for which importFile demands a password, so both places must agree.
bool isPasswordProtected(ImportFormat format) {
  return format == ImportFormat::PBES2 || format == ImportFormat::VendrelLegacy;
}

bool keepsStoredDates(ImportFormat format) {
  return isPasswordProtected(format);
}

// Tries the file name, then the JSON structure, then the CSV header. It always answers: whatever
// is not recognized is taken as generic CSV, so the result does not prove that the file can be
// read.
ImportFormat guessFormat(const ImportFile& file) {
  // Decided by the name alone, without looking at the content; the comparison is case-sensitive.
  if (file.name.ends_with(".1pux")) return ImportFormat::OnePux;

  std::optional<Json> json;
  try {
    // Text that is not JSON is the normal case for CSV files, so an Err just leaves `json` empty
    // and the header check follows.
    json = unmarshal(file.data);
  } catch (const Err&) {
  }
  if (json && json->isObject()) {
    // The mere presence of "items" decides, ahead of both container checks, so an object that has
    // it is not tested as a container.
    if (json->find("items") != nullptr) return ImportFormat::Bitwarden;
    if (isPBES2Container(*json)) return ImportFormat::PBES2;
    if (validateLegacyContainer(*json)) return ImportFormat::VendrelLegacy;
  }

  // Also reached by JSON that matched nothing above, such as a top-level list, which then normally
  // ends up as Csv.
  const std::string_view line = firstLine(file.data);
  for (const auto& header : kHeaders)
    if (line == header.line) return header.format;
  return ImportFormat::Csv;
}

// The caller chooses the format, and it is not checked against guessFormat. A password given for
// an unprotected format is ignored.
std::vector<VaultItem> importFile(const ImportFile& file, ImportFormat format,
                                  std::optional<std::string_view> password) {
  const std::string_view text = file.data;
  switch (format) {
    case ImportFormat::Csv:
      return asCSV(text).items;
    case ImportFormat::LastPass:
      return asLastPass(text);
    case ImportFormat::Dashlane:
      return asDashlane(text);
    case ImportFormat::KeePass:
      return asKeePass(text);
    case ImportFormat::NordPass:
      return asNordPass(text);
    case ImportFormat::ICloud:
      return asICloud(text);
    case ImportFormat::Chrome:
      return asChrome(text);
    case ImportFormat::Firefox:
      return asFirefox(text);
    case ImportFormat::OnePux:
      return as1Pux(asBytes(text));
    case ImportFormat::Bitwarden:
      // The file name becomes a tag on the items, with the first ".json" removed: "work.json"
      // gives the tag "work".
      return asBitwarden(text, file.name);
    case ImportFormat::PBES2:
    case ImportFormat::VendrelLegacy:
      // Only a missing password is refused here; an empty one counts as given and goes on to the
      // reader.
      if (!password) throw Err(ErrorCode::DECRYPTION_FAILED, "This file is protected by a password.");
      return format == ImportFormat::PBES2 ? asPBES2Container(text, *password)
                                           : asVendrelLegacy(text, *password);
  }
  // Every enumerator in kFormats returns or throws above, so this is reached only by a value
  // outside them, such as one cast from an integer.
  throw Failure("Unknown import format.");
}

}  // namespace qv
