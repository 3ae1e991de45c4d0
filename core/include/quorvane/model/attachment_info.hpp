#pragma once
// The description of a file attached to a vault item, including the key that opens it.

#include <string>

#include "quorvane/encoding/bytes.hpp"
#include "quorvane/encoding/serializable.hpp"

namespace qv {

/// A file attached to an item: where it is stored, what it is, and its key. It lives in the item's
/// `attachments`, which only ever exist inside the vault's encrypted data.
class AttachmentInfo : public Serializable {
  QV_RECORD("attachmentinfo")
 public:
  /// Assigned by the server when the upload completes.
  std::string id;
  /// The vault the item belongs to.
  std::string vault;
  /// Display and file name.
  std::string name;
  /// Size of the plain file in bytes.
  double size = 0;
  /// The file's media type (may be empty).
  std::string type;
  /// The symmetric key that encrypts the attachment.
  SecretBytes key;

  static FieldTable makeFields();
};

}  // namespace qv
