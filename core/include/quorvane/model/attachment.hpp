#pragma once
// Files attached to vault items: each is encrypted under a key of its own and stored on the server as
// a record of its own; the item keeps the key in its `AttachmentInfo`.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "quorvane/async/async.hpp"
#include "quorvane/containers/container.hpp"
#include "quorvane/encoding/bytes.hpp"
#include "quorvane/model/attachment_info.hpp"
#include "quorvane/model/progress.hpp"

namespace qv {

/// The largest file, in bytes, that can be attached.
inline constexpr std::size_t ATTACHMENT_SIZE_LIMIT = 5'000'000;

/// The message shown when a file is larger than ATTACHMENT_SIZE_LIMIT (in the current language).
[[nodiscard]] std::string attachmentTooLargeMessage();

/// A decrypted file: name, media type and content.
struct AttachmentFile {
  /// File name.
  std::string name;
  /// Media type (may be empty).
  std::string type;
  /// The file's bytes.
  SecretBytes data;
};

/// An encrypted attached file as the server stores it: the container of its bytes plus its
/// description. The key is held privately and never reaches the raw form.
class Attachment : public SimpleContainer {
  QV_RECORD("attachment")
 public:
  /// Assigned by the server when the upload completes (empty before).
  std::string id;
  /// The vault the item belongs to.
  std::string vault;
  /// Display and file name.
  std::string name;
  /// Size of the plain file in bytes.
  double size = 0;
  /// Media type (may be empty).
  std::string type;
  /// Progress of a running upload (not part of the raw form).
  std::shared_ptr<RequestProgress> uploadProgress;
  /// Progress of a running download (not part of the raw form).
  std::shared_ptr<RequestProgress> downloadProgress;

  Attachment() = default;
  /// An attachment to download: the description and the key from the item.
  explicit Attachment(const AttachmentInfo& info);

  /// Encrypts a file under a fresh key of the container's key size: takes name, size and media type
  /// from it. A file larger than ATTACHMENT_SIZE_LIMIT is refused (plain failure with
  /// `attachmentTooLargeMessage`) before anything is done.
  void fromFile(BytesView data, std::string name, std::string type);
  /// `fromFile` with the encryption on the worker pool.
  [[nodiscard]] Task<void> fromFileAsync(SecretBytes data, std::string name, std::string type);
  /// The decrypted file with the attachment's name and media type (DECRYPTION_FAILED when it does not open).
  [[nodiscard]] AttachmentFile toFile() const;
  /// `toFile` with the decryption on the worker pool.
  [[nodiscard]] Task<AttachmentFile> toFileAsync() const;
  /// The decrypted file read as UTF-8 text (invalid sequences become U+FFFD).
  [[nodiscard]] std::string toText() const;
  /// The description for the item, including the key.
  [[nodiscard]] AttachmentInfo info() const;
  /// True once encrypted data is present.
  [[nodiscard]] bool loaded() const noexcept { return hasData(); }

  /// Valid when the size is a number.
  [[nodiscard]] bool validate() const override;

  static FieldTable makeFields();
};

}  // namespace qv
