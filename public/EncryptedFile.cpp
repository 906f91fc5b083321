/*
 * Reads configuration files from disk, either as raw bytes or, for enciphered files, as a 12-byte
 * header followed by a payload to decipher. Decode checks the header's magic and payload length,
 * XorDecipher strips and checks the payload's prefix, and Checksum verifies the remaining content
 * against the header. EncodeBuffer builds the same layout in reverse, so the two must agree on the
 * key offsets, the prefix rule and the checksum input. Open failures are logged with Win32-style
 * codes and attributes on every platform.
 */
#include "EncryptedFile.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <limits>
#include <system_error>

#include "TextConvert.h"
#include "Tracer.h"
#include "Win32.h"

// The key is applied by the byte's offset within the payload, modulo kKeySize, both when encoding
// and when deciphering.
const unsigned char EncryptedFile::kKey[EncryptedFile::kKeySize] = {
    0xa4, 0x1f, 0x7c, 0x02, 0xe9, 0x5b, 0x38, 0xd6, 0xc1, 0x4e, 0x90, 0x2a, 0x6d, 0xf3, 0xb7, 0x58};

namespace {

// Win32 values the open-failure line reports, so the log reads the same on
// every platform.
constexpr DWORD kInvalidFileAttributes = 0xFFFFFFFFu;
constexpr DWORD kFileAttributeReadOnly = 0x01u;
constexpr DWORD kFileAttributeDirectory = 0x10u;
constexpr DWORD kFileAttributeNormal = 0x80u;

// Assembles the value byte by byte, so the header reads the same on any host byte order.
std::uint32_t ReadLittleEndian32(const unsigned char* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

void WriteLittleEndian32(std::uint32_t value, unsigned char* bytes) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

// Attributes as GetFileAttributesW would give them.
DWORD FileAttributes(const std::filesystem::file_status& status) {
  // A missing file maps to the invalid-attributes value, a directory to the directory flag, and
  // anything else to normal or read-only by the owner-write bit.
  if (!std::filesystem::exists(status)) return kInvalidFileAttributes;
  if (std::filesystem::is_directory(status)) return kFileAttributeDirectory;
  const bool writable =
      (status.permissions() & std::filesystem::perms::owner_write) != std::filesystem::perms::none;
  return writable ? kFileAttributeNormal : kFileAttributeReadOnly;
}

// The error CreateFileW would have set for a file that could not be opened.
DWORD OpenErrorCode(const std::filesystem::path& path, const std::filesystem::file_status& status) {
  // An existing path that could not be opened reports access denied. A missing path reports
  // path-not-found when its parent directory is missing, otherwise file-not-found.
  if (std::filesystem::exists(status)) return ERROR_ACCESS_DENIED;
  std::error_code error;
  const std::filesystem::path parent = path.parent_path();
  if (!parent.empty() && !std::filesystem::is_directory(parent, error)) return ERROR_PATH_NOT_FOUND;
  return ERROR_FILE_NOT_FOUND;
}

void LogOpenFailure(const std::u16string& path, const std::filesystem::path& fsPath) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(fsPath, error);
  const DWORD code = OpenErrorCode(fsPath, status);
  TLOGW(kTraceWarning, u"open failed,%s,code = %d,attr = %08x,exist = %d", path.c_str(),
        static_cast<int>(code), static_cast<unsigned>(FileAttributes(status)),
        std::filesystem::exists(status) ? 1 : 0);
}

}  // namespace

bool ReadFileToBuffer(const std::u16string& path, ByteBuffer& buffer) {
  const std::filesystem::path fsPath = EncryptedFile::ToFileSystemPath(path);
  std::error_code error;
  // A directory opens as a stream here but not on Windows; refuse it the same way.
  if (!std::filesystem::is_regular_file(fsPath, error)) {
    LogOpenFailure(path, fsPath);
    return false;
  }
  std::ifstream in(fsPath, std::ios::binary);
  if (!in) {
    LogOpenFailure(path, fsPath);
    return false;
  }
  const std::uintmax_t size = std::filesystem::file_size(fsPath, error);
  // The header stores lengths in 32 bits, so larger files are refused; this failure is not logged.
  if (error || size > std::numeric_limits<std::uint32_t>::max()) return false;

  buffer.assign(static_cast<std::size_t>(size), 0);
  // An empty file succeeds with an empty buffer and no read.
  if (size == 0) return true;
  in.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(size));
  // A short read fails but leaves the buffer at full size, partly zero.
  return static_cast<std::uintmax_t>(in.gcount()) == size;
}

namespace EncryptedFile {

const char* DecodeResultText(DecodeResult result) {
  switch (result) {
    case DecodeResult::kOk:
      return "ok";
    case DecodeResult::kNoData:
      return "no data";
    case DecodeResult::kTooShort:
      return "shorter than the 12-byte header";
    case DecodeResult::kBadMagic:
      return "wrong magic (not an enciphered configuration file)";
    case DecodeResult::kBadLength:
      return "payload length runs past the end of the file";
    case DecodeResult::kBadPrefix:
      return "bad payload prefix (wrong key or damaged file)";
    case DecodeResult::kBadChecksum:
      return "checksum mismatch (damaged file)";
  }
  return "unknown";
}

bool ReadFile(const std::u16string& path, ByteBuffer& buffer, bool enciphered) {
  if (path.empty()) return false;
  if (!enciphered) return ReadFileToBuffer(path, buffer);
  ByteBuffer raw;
  if (!ReadFileToBuffer(path, raw)) return false;
  return DecodeBuffer(raw.data(), raw.size(), buffer);
}

bool DecodeBuffer(const void* data, std::size_t size, ByteBuffer& buffer) {
  return Decode(data, size, buffer) == DecodeResult::kOk;
}

DecodeResult Decode(const void* data, std::size_t size, ByteBuffer& buffer) {
  // The size test comes first, so a null pointer with a size below 12 reports kTooShort rather
  // than kNoData.
  if (size < kHeaderSize) return DecodeResult::kTooShort;
  if (data == nullptr) return DecodeResult::kNoData;
  const auto* bytes = static_cast<const unsigned char*>(data);
  if (ReadLittleEndian32(bytes + offsetof(CfgFileHeader, magic)) != kMagic)
    return DecodeResult::kBadMagic;
  const std::uint32_t checksum = ReadLittleEndian32(bytes + offsetof(CfgFileHeader, checksum));
  const std::size_t payloadLength =
      ReadLittleEndian32(bytes + offsetof(CfgFileHeader, payloadLength));
  // Bytes after the payload are ignored. The subtraction cannot wrap because size is at least
  // kHeaderSize here.
  if (payloadLength > size - kHeaderSize) return DecodeResult::kBadLength;

  ByteBuffer content;
  if (!XorDecipher(bytes + kHeaderSize, payloadLength, content)) return DecodeResult::kBadPrefix;
  if (Checksum(content.data(), content.size()) != checksum) return DecodeResult::kBadChecksum;
  // 'buffer' changes only on success; every failure leaves it as it was.
  buffer.swap(content);
  return DecodeResult::kOk;
}

bool XorDecipher(const unsigned char* payload, std::size_t size, ByteBuffer& content) {
  if (size == 0) {
    content.clear();
    return true;
  }
  // The first block is the only part that holds the prefix; the prefix is checked before any later
  // byte is deciphered.
  const std::size_t firstBlock = std::min(kKeySize, size);
  unsigned char head[kKeySize];
  for (std::size_t i = 0; i < firstBlock; ++i) head[i] = payload[i] ^ kKey[i];

  const std::size_t prefix = head[0];
  if (prefix < kMinPrefix || prefix > kMaxPrefix || prefix > firstBlock) return false;
  // The prefix's first byte holds its length and its last byte half of it, rounded down: for a
  // 6-byte prefix, head[0] = 6 and head[5] = 3, and the content starts at payload offset 6.
  if (head[prefix - 1] != prefix / 2) return false;

  // With a 6-byte prefix and a 40-byte payload, 'out' holds 34 bytes: head[6..15] first, then
  // payload bytes 16 to 39 deciphered into 'rest'.
  ByteBuffer out(size - prefix);
  std::copy(head + prefix, head + firstBlock, out.begin());
  unsigned char* rest = out.data() + (firstBlock - prefix);
  for (std::size_t i = firstBlock; i < size; ++i)
    rest[i - firstBlock] = payload[i] ^ kKey[i % kKeySize];
  content.swap(out);
  return true;
}

std::uint32_t Checksum(const unsigned char* bytes, std::size_t size) {
  std::uint32_t sum = 0;
  // Adds whole 32-bit little-endian words with wraparound; a 10-byte input sums the words at 0 and
  // 4, and bytes 8 and 9 add nothing.
  for (std::size_t i = 0; i + 4 <= size; i += 4) sum += ReadLittleEndian32(bytes + i);
  return sum;
}

bool EncodeBuffer(const void* content, std::size_t size, const unsigned char* prefix,
                  std::size_t prefixLength, ByteBuffer& out) {
  if (prefixLength < kMinPrefix || prefixLength > kMaxPrefix || prefix == nullptr) return false;
  // Keeps the payload length within 32 bits for the header field.
  if (size > std::numeric_limits<std::uint32_t>::max() - prefixLength) return false;
  if (size > 0 && content == nullptr) return false;
  const auto* contentBytes = static_cast<const unsigned char*>(content);

  ByteBuffer plain(prefix, prefix + prefixLength);
  // Overwrites the first and last prefix bytes with the length and half-length that XorDecipher
  // checks; the caller's other prefix bytes are kept as given.
  plain.front() = static_cast<unsigned char>(prefixLength);
  plain.back() = static_cast<unsigned char>(prefixLength / 2);
  if (size > 0) plain.insert(plain.end(), contentBytes, contentBytes + size);

  ByteBuffer file(kHeaderSize + plain.size());
  WriteLittleEndian32(kMagic, file.data() + offsetof(CfgFileHeader, magic));
  // Covers the content only, not the prefix, since Decode checks the checksum after stripping the
  // prefix.
  WriteLittleEndian32(Checksum(contentBytes, size),
                      file.data() + offsetof(CfgFileHeader, checksum));
  WriteLittleEndian32(static_cast<std::uint32_t>(plain.size()),
                      file.data() + offsetof(CfgFileHeader, payloadLength));
  for (std::size_t i = 0; i < plain.size(); ++i)
    file[kHeaderSize + i] = plain[i] ^ kKey[i % kKeySize];
  out.swap(file);
  return true;
}

std::filesystem::path ToFileSystemPath(const std::u16string& path) {
  std::u16string slashed = path;
  // Backslashes become forward slashes before conversion, so Windows-style paths resolve on other
  // platforms too; an empty input gives an empty path.
  std::replace(slashed.begin(), slashed.end(), u'\\', u'/');
  if (slashed.empty()) return {};
  return std::filesystem::path(Utf16ToUtf8(slashed));
}

}  // namespace EncryptedFile
