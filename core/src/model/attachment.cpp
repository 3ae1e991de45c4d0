/*
 * Encrypts the bytes of one file under a key generated for it and keeps the name, type and size
 * beside them. The key is not among the attachment's own fields: info() hands it out in an
 * AttachmentInfo, and an attachment built from that record is unlocked with it. Reading the file
 * back decrypts the data on each call.
 */
#include "quorvane/model/attachment.hpp"

#include <cmath>

#include "quorvane/crypto/crypto.hpp"
#include "quorvane/encoding/encoding.hpp"
#include "quorvane/encoding/error.hpp"
#include "quorvane/encoding/translate.hpp"

namespace qv {

FieldTable AttachmentInfo::makeFields() {
  return Fields<AttachmentInfo>()
      .add("id", &AttachmentInfo::id)
      .add("vault", &AttachmentInfo::vault)
      .add("name", &AttachmentInfo::name)
      .add("size", &AttachmentInfo::size)
      .add("type", &AttachmentInfo::type)
      .add("key", &AttachmentInfo::key)
      .build();
}

std::string attachmentTooLargeMessage() {
  return translate("The selected file is too large! Only files of up to 5 MB are supported.");
}

namespace {

void checkSize(std::size_t size) {
  // A file of exactly the limit still passes.
  if (size > ATTACHMENT_SIZE_LIMIT) throw Failure(attachmentTooLargeMessage());
}

}  // namespace

Attachment::Attachment(const AttachmentInfo& info)
    : id(info.id), vault(info.vault), name(info.name), size(info.size), type(info.type) {
  unlock(info.key);
}

void Attachment::fromFile(BytesView data, std::string fileName, std::string mediaType) {
  runInline(fromFileAsync(SecretBytes(data), std::move(fileName), std::move(mediaType)));
}

Task<void> Attachment::fromFileAsync(SecretBytes data, std::string fileName, std::string mediaType) {
  checkSize(data.size());
  AESKeyParams keyParams;
  // The key must have the size that the container's encryption parameters name, so it is taken
  // from there.
  keyParams.keySize = encryptionParams.keySize;
  SecretBytes key = getCryptoProvider().generateKey(keyParams);
  SecretBytes previous = this->key();
  unlock(key);
  std::exception_ptr failure;
  try {
    co_await setDataAsync(data);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // Data from an earlier file is still encrypted under the earlier key, so that key has to
    // return when the new data could not be set.
    setKey(std::move(previous));
    std::rethrow_exception(failure);
  }
  // Set last, so that after a failure the description still belongs to the old data.
  name = std::move(fileName);
  type = std::move(mediaType);
  size = static_cast<double>(data.size());
}

AttachmentFile Attachment::toFile() const { return runInline(toFileAsync()); }

Task<AttachmentFile> Attachment::toFileAsync() const {
  SecretBytes data = co_await getDataAsync();
  co_return AttachmentFile{name, type, std::move(data)};
}

std::string Attachment::toText() const { return bytesToString(getData()); }

AttachmentInfo Attachment::info() const {
  AttachmentInfo out;
  out.id = id;
  out.vault = vault;
  out.name = name;
  out.size = size;
  out.type = type;
  out.key = key();
  return out;
}

// The size is held as a double, so NaN and infinity are possible values and are refused here.
bool Attachment::validate() const { return std::isfinite(size); }

FieldTable Attachment::makeFields() {
  Fields<Attachment> f;
  headFields(f);
  f.add("id", &Attachment::id)
      .add("vault", &Attachment::vault)
      .add("name", &Attachment::name)
      .add("size", &Attachment::size)
      .add("type", &Attachment::type);
  tailFields(f);
  return std::move(f).build();
}

}  // namespace qv
