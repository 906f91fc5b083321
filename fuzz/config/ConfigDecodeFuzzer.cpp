// Outside bytes through the configuration reader: .cfg decoding, then XML
// parsing and section reading. The first byte picks the road: raw bytes as a
// .cfg image, or the rest enciphered first so the XML stage sees arbitrary
// documents (a random image rarely passes the checksum).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "ConfigFileBase.h"
#include "EncryptedFile.h"

namespace {

void ReadDocument(const ByteBuffer& content) {
  std::unique_ptr<TiXmlDocument> document;
  if (!CConfigFileBase::ParseXml(content.data(), content.size(), document)) return;
  CConfigFileBase::SectionValues values;
  CConfigFileBase::ReadSection(document.get(), "Configuration", "value", values);
  CConfigFileBase::ReadSection(document.get(), "VersionInfo", "value", values);
  CConfigFileBase::FindChildElement(document.get(), "KrnModule", "KrnList");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t mode = data[0];
  ++data;
  --size;

  ByteBuffer content;
  if (mode & 1) {
    const unsigned char filler[EncryptedFile::kMaxPrefix] = {};
    const std::size_t prefix = EncryptedFile::kMinPrefix + (mode >> 1) % 8;
    ByteBuffer image;
    if (!EncryptedFile::EncodeBuffer(data, size, filler, prefix, image)) std::abort();
    if (!EncryptedFile::DecodeBuffer(image.data(), image.size(), content)) std::abort();
    if (content.size() != size || (size > 0 && !std::equal(content.begin(), content.end(), data)))
      std::abort();
  } else if (!EncryptedFile::DecodeBuffer(data, size, content)) {
    return 0;
  }
  ReadDocument(content);
  return 0;
}
