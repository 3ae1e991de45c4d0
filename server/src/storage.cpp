#include "storage.hpp"

#include "quorvane/containers/container.hpp"
#include "quorvane/crypto/util.hpp"
#include "quorvane/encoding/encoding.hpp"
#include "quorvane/encoding/json_writer.hpp"

namespace qv::server {

std::string newRevision() { return uuid(); }

void saveRecord(Storage& storage, std::string_view kind, std::string_view id, const Serializable& record,
                std::string_view revision) {
  // The text is written straight from the record, with room for a container's payload up front: a
  // vault's text is mostly its data, and growing the writer step by step copied it again at each step.
  std::size_t room = 4096;
  if (const auto* container = dynamic_cast<const BaseContainer*>(&record); container && container->encryptedData)
    room += base64Size(container->encryptedData->size());
  JsonWriter text(room);
  record.writeJSON(text);
  storage.put(kind, id, text.view(), revision);
}

}  // namespace qv::server
