// Reading configuration files in plain or enciphered (".cfg") form.
//
// A ".cfg" file is a 12-byte little-endian header (CfgFileHeader) followed by
// the enciphered payload: a prefix of n bytes (8 <= n <= 15; byte 0 holds n,
// byte n-1 holds n/2) and then the content, the XML text. Every 16-byte block
// of the payload is XORed with the same fixed key. The key is part of the file
// format: it keeps the text from being read at a glance, it does not protect
// it from anyone who has this code.
//
// All functions are free of state; any thread may call them. Paths are UTF-16
// and may use '\\' or '/' as separators.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

using ByteBuffer = std::vector<unsigned char>;

// The on-disk header; fields are little-endian whatever the host order.
struct CfgFileHeader {
  std::uint32_t magic;          // "FCoV"
  std::uint32_t checksum;       // EncryptedFile::Checksum of the content
  std::uint32_t payloadLength;  // N, the enciphered bytes that follow
};
static_assert(sizeof(CfgFileHeader) == 12);
static_assert(offsetof(CfgFileHeader, magic) == 0);
static_assert(offsetof(CfgFileHeader, checksum) == 4);
static_assert(offsetof(CfgFileHeader, payloadLength) == 8);

// Reads a whole file (below 4 GiB) into 'buffer', replacing its content.
// Logs "open failed,..." when the file cannot be opened.
bool ReadFileToBuffer(const std::u16string& path, ByteBuffer& buffer);

namespace EncryptedFile {

constexpr std::uint32_t kMagic = 0x566F4346;  // "FCoV" read little-endian
constexpr std::size_t kHeaderSize = sizeof(CfgFileHeader);
constexpr std::size_t kMinPrefix = 8;
constexpr std::size_t kMaxPrefix = 15;
constexpr std::size_t kKeySize = 16;
extern const unsigned char kKey[kKeySize];

enum class DecodeResult {
  kOk,
  kNoData,       // null data
  kTooShort,     // fewer than 12 bytes
  kBadMagic,     // not "FCoV"
  kBadLength,    // 12 + N past the end of the data
  kBadPrefix,    // deciphered prefix is not a valid one
  kBadChecksum,  // content does not sum to the header's checksum
};
const char* DecodeResultText(DecodeResult result);

// Empty path fails. enciphered = false reads the file as it is; true reads
// and deciphers it with DecodeBuffer.
bool ReadFile(const std::u16string& path, ByteBuffer& buffer, bool enciphered);

// Checks and deciphers a whole ".cfg" image; on success 'buffer' holds exactly
// the content, on failure it is left untouched.
bool DecodeBuffer(const void* data, std::size_t size, ByteBuffer& buffer);
// DecodeBuffer that also says why it failed.
DecodeResult Decode(const void* data, std::size_t size, ByteBuffer& buffer);

// Deciphers an N-byte payload and strips its prefix into 'content'. Fails
// (leaving 'content' untouched) when the prefix is not valid.
bool XorDecipher(const unsigned char* payload, std::size_t size, ByteBuffer& content);

// Sum of the floor(size / 4) little-endian 32-bit words, modulo 2^32; the
// last size % 4 bytes are not counted.
std::uint32_t Checksum(const unsigned char* bytes, std::size_t size);

// The inverse of DecodeBuffer: 'prefix' supplies the n filler bytes
// (8 <= n <= 15); its first and last bytes are set as the format needs.
// Fails for a bad prefix length or content too large for the header.
bool EncodeBuffer(const void* content, std::size_t size, const unsigned char* prefix,
                  std::size_t prefixLength, ByteBuffer& out);

// A UTF-16 path with '\\' or '/' separators as a file-system path.
std::filesystem::path ToFileSystemPath(const std::u16string& path);

}  // namespace EncryptedFile
