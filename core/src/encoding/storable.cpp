#include "quorvane/encoding/storable.hpp"

namespace qv {

std::string Storable::storageId() const {
  // Only the id field is written, not the whole raw form.
  const FieldDesc* field = fieldTable().find("id");
  if (field == nullptr) return {};
  std::optional<Json> raw = field->write(*this, {});
  return raw && raw->isString() ? raw->asString() : std::string();
}

std::string Storable::storageKey() const {
  std::string key(kind());
  key.push_back('_');
  key += storageId();
  return key;
}

}  // namespace qv
