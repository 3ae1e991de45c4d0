// The two password-protected imports: this client's encrypted export (a PBES2 container whose plaintext
// is {"items": [raw items]}) and the earlier product's backup (an AES-CCM container with its own member
// names, read through the same password-based container).

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorvane/containers/container.hpp"
#include "quorvane/encoding/encoding.hpp"
#include "quorvane/encoding/error.hpp"
#include "quorvane/encoding/json.hpp"
#include "quorvane/encoding/timestamp.hpp"
#include "quorvane/exchange/import.hpp"
#include "quorvane/model/field.hpp"

namespace qv {
namespace {

struct WipeOnExit {
  Json& value;
  ~WipeOnExit() { value.wipe(); }
};

// Base64 in either alphabet, padding optional; an empty text is the empty byte string.
bool isBase64(const Json* v) {
  if (v == nullptr || !v->isString()) return false;
  std::string_view text = v->asString();
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  if (v->asString().size() - text.size() > 2 || text.size() % 4 == 1) return false;
  for (char c : text) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                    c == '/' || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

bool isNumberIn(const Json* v, std::initializer_list<double> accepted) {
  if (v == nullptr || !v->isNumber()) return false;
  for (double a : accepted)
    if (v->asNumber() == a) return true;
  return false;
}

bool isText(const Json* v, std::initializer_list<std::string_view> accepted) {
  if (v == nullptr || !v->isString()) return false;
  for (std::string_view a : accepted)
    if (v->asString() == a) return true;
  return false;
}

// Opens a password-based container and returns its plaintext. Every way of not opening (a wrong
// password, damaged data, parameters that the key rules refuse) is DECRYPTION_FAILED.
SecretBytes openContainer(PBES2Container& container, std::string_view password) {
  // Nothing to open (no data) or parameters the key rules refuse: fail before deriving any key.
  if (!container.hasData() || !container.keyParams.validate() || !container.encryptionParams.validate())
    fail(ErrorCode::DECRYPTION_FAILED);
  try {
    container.unlock(password);
    return container.getData();
  } catch (const Err& e) {
    if (e.is(ErrorCode::DECRYPTION_FAILED)) throw;
    throw Err(ErrorCode::DECRYPTION_FAILED, {}, std::current_exception());
  } catch (...) {
    throw Err(ErrorCode::DECRYPTION_FAILED, {}, std::current_exception());
  }
}

Json plaintextJson(const SecretBytes& plaintext) {
  std::string_view text(reinterpret_cast<const char*>(plaintext.data()), plaintext.size());
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return unmarshal(text);
}

// Runs an import step so that every failure is coded: coded failures pass, others become ENCODING_ERROR.
template <class F>
auto coded(F&& fn) -> decltype(fn()) {
  try {
    return fn();
  } catch (const Err&) {
    throw;
  } catch (...) {
    throw Err(ErrorCode::ENCODING_ERROR, {}, std::current_exception());
  }
}

constexpr const char* kDamagedContent =
    "The password is correct, but the file's content is damaged and cannot be read.";

// Reads the plaintext of a container that opened. The authenticated decryption has proved the password
// right, so nothing here may read as a wrong password: an item of a newer version stays
// UNSUPPORTED_VERSION, every other failure is ENCODING_ERROR saying the content is damaged.
template <class F>
auto readOpened(F&& fn) -> decltype(fn()) {
  try {
    return fn();
  } catch (const Err& e) {
    if (e.is(ErrorCode::UNSUPPORTED_VERSION)) throw;
    throw Err(ErrorCode::ENCODING_ERROR, kDamagedContent, std::current_exception());
  } catch (...) {
    throw Err(ErrorCode::ENCODING_ERROR, kDamagedContent, std::current_exception());
  }
}

std::vector<std::string> legacyTags(const Json& record) {
  std::vector<std::string> tags;
  if (const Json* list = record.find("tags"); list != nullptr && list->isArray()) {
    for (const Json& tag : list->asArray())
      if (tag.isString()) tags.push_back(tag.asString());
    return tags;
  }
  if (const Json* category = record.find("category"); category != nullptr && category->isString() &&
                                                       !category->asString().empty())
    tags.push_back(category->asString());
  return tags;
}

Timestamp legacyUpdated(const Json& record) {
  Timestamp updated;
  if (const Json* v = record.find("updated")) {
    if (v->isString()) updated = Timestamp::parse(v->asString());
    else if (v->isNumber()) updated = Timestamp::fromMillis(v->asNumber());
  }
  return updated.valid() ? updated : Timestamp::now();
}

VaultItem legacyItem(const Json& record) {
  std::optional<std::string> name;
  if (const Json* n = record.find("name"); n != nullptr && !n->isNull()) name = n->asString();
  std::vector<Field> fields;
  if (const Json* list = record.find("fields"); list != nullptr && !list->isNull()) {
    for (const Json& raw : list->asArray()) fields.push_back(fromRaw<Field>(raw));
  }
  VaultItem item = createVaultItem(std::move(name), std::move(fields), legacyTags(record));
  item.updated = legacyUpdated(record);
  return item;
}

}  // namespace

bool validateLegacyContainer(const Json& value) {
  if (!value.isObject()) return false;
  const Json* version = value.find("version");
  const Json* iter = value.find("iter");
  return (version == nullptr || isNumberIn(version, {1})) && isNumberIn(value.find("keySize"), {128, 192, 256}) &&
         iter != nullptr && iter->isNumber() && iter->asNumber() >= 1 &&
         iter->asNumber() <= static_cast<double>(PBKDF2_ITER_MAX) && std::floor(iter->asNumber()) == iter->asNumber() &&
         isBase64(value.find("salt")) && isText(value.find("cipher"), {"aes"}) &&
         isText(value.find("mode"), {"ccm", "ocb2"}) && isBase64(value.find("iv")) && isBase64(value.find("ct")) &&
         isBase64(value.find("adata")) && isNumberIn(value.find("ts"), {64, 96, 128});
}

PBES2Container parseLegacyContainer(const Json& value) {
  if (!validateLegacyContainer(value)) fail(ErrorCode::ENCODING_ERROR, "Not a valid legacy container");
  const auto number = [&](std::string_view key) { return static_cast<std::int64_t>(value.find(key)->asNumber()); };
  const auto bytes = [&](std::string_view key) { return base64ToBytes(value.find(key)->asString()); };
  PBES2Container container;
  // Both modes are read as CCM: an OCB2 backup therefore does not open.
  container.encryptionParams.algorithm = "AES-CCM";
  container.encryptionParams.tagSize = number("ts");
  container.encryptionParams.keySize = number("keySize");
  container.encryptionParams.iv = bytes("iv");
  container.encryptionParams.additionalData = bytes("adata");
  container.keyParams.algorithm = "PBKDF2";
  container.keyParams.hash = "SHA-256";
  container.keyParams.keySize = number("keySize");
  container.keyParams.iterations = number("iter");
  container.keyParams.salt = bytes("salt");
  container.encryptedData = bytes("ct");
  return container;
}

std::vector<VaultItem> asVendrelLegacy(std::string_view text, std::string_view password) {
  PBES2Container container = coded([&] { return parseLegacyContainer(unmarshal(text)); });
  SecretBytes plaintext = openContainer(container, password);
  return readOpened([&] {
    Json records = plaintextJson(plaintext);
    WipeOnExit wipe{records};
    plaintext.wipe();
    std::vector<VaultItem> items;
    for (const Json& record : records.asArray()) {
      if (record.isNull()) continue;
      (void)record.asObject();
      if (const Json* removed = record.find("removed"); removed != nullptr && removed->isBool() && removed->asBool())
        continue;
      items.push_back(legacyItem(record));
    }
    return items;
  });
}

std::vector<VaultItem> asPBES2Container(std::string_view text, std::string_view password) {
  PBES2Container container = coded([&] { return fromJSON<PBES2Container>(text); });
  SecretBytes plaintext = openContainer(container, password);
  return readOpened([&] {
    Json data = plaintextJson(plaintext);
    WipeOnExit wipe{data};
    plaintext.wipe();
    Json* list = data.find("items");
    if (list == nullptr) fail(ErrorCode::ENCODING_ERROR, "No items in the container");
    std::vector<VaultItem> items;
    for (Json& entry : list->asArray()) {
      // Earlier versions stored every item as JSON text.
      if (entry.isString()) {
        Json parsed = unmarshal(entry.asString());
        entry.wipe();
        entry = std::move(parsed);
      }
      items.push_back(fromRaw<VaultItem>(std::move(entry)));
    }
    return items;
  });
}

}  // namespace qv
