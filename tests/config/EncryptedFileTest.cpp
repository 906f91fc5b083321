// The .cfg reader: header checks, deciphering, checksum, and file reading.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ConfigTestUtil.h"
#include "EncryptedFile.h"
#include "TestSupport.h"
#include "Tracer.h"

using configtest::AsString;
using configtest::Encipher;
using EncryptedFile::DecodeResult;

namespace {

// Built from the file format alone, independent of the encoder: the key is
// spelled out here again on purpose.
const unsigned char kFormatKey[16] = {0xa4, 0x1f, 0x7c, 0x02, 0xe9, 0x5b, 0x38, 0xd6,
                                      0xc1, 0x4e, 0x90, 0x2a, 0x6d, 0xf3, 0xb7, 0x58};

// Writes the format without the encoder: 4 magic bytes, the checksum and the length field as
// little-endian 32-bit words, the payload XORed with the key, then a trailer that lies outside the
// length. The length is a parameter so cases can state a false one.
ByteBuffer HandMadeCfg(const std::vector<unsigned char>& plainPayload, std::uint32_t checksum,
                       std::uint32_t lengthField, const std::string& trailer = "") {
  ByteBuffer file = {'F', 'C', 'o', 'V'};
  for (std::uint32_t value : {checksum, lengthField})
    for (int i = 0; i < 4; ++i) file.push_back(static_cast<unsigned char>(value >> (8 * i)));
  for (std::size_t i = 0; i < plainPayload.size(); ++i)
    file.push_back(plainPayload[i] ^ kFormatKey[i % 16]);
  file.insert(file.end(), trailer.begin(), trailer.end());
  return file;
}

// Prefix of n bytes as the format wants it, then the content.
std::vector<unsigned char> PlainPayload(std::size_t n, const std::string& content) {
  // First byte is the prefix length n, the last prefix byte is n/2, and 0x5A fills between; for n
  // = 12 that is byte 0 = 12 and byte 11 = 6.
  std::vector<unsigned char> payload(n, 0x5A);
  payload[0] = static_cast<unsigned char>(n);
  payload[n - 1] = static_cast<unsigned char>(n / 2);
  payload.insert(payload.end(), content.begin(), content.end());
  return payload;
}

// Adds whole little-endian 4-byte words, drops a 1-3 byte tail, and wraps modulo 2^32 through
// unsigned arithmetic.
std::uint32_t ByHandSum(const std::string& content) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 4 <= content.size(); i += 4) {
    sum += static_cast<std::uint32_t>(static_cast<unsigned char>(content[i])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(content[i + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(content[i + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(content[i + 3])) << 24;
  }
  return sum;
}

}  // namespace

TEST(EncryptedFileTest, DecodesHandMadeFileAcrossBlocksAndIgnoresTrailer) {
  // 12-byte prefix + 41 content bytes: the content starts inside the first
  // block and runs through two more, so every block must restart the key.
  const std::string content = "<Root><Configuration><A value=\"1\"/></Configuration></Root>";
  const auto payload = PlainPayload(12, content);
  // The length field covers only the payload, so "junk after" lies past it and must not reach the
  // output.
  const ByteBuffer file = HandMadeCfg(payload, ByHandSum(content),
                                      static_cast<std::uint32_t>(payload.size()), "junk after");
  // Starting with "old" in the buffer proves a successful decode replaces the contents rather than
  // appending.
  ByteBuffer out = {'o', 'l', 'd'};
  ASSERT_TRUE(EncryptedFile::DecodeBuffer(file.data(), file.size(), out));
  EXPECT_EQ(AsString(out), content);
}

TEST(EncryptedFileTest, RejectsBadFilesAndLeavesOutputUntouched) {
  const std::string content = "<r><a value=\"x\"/></r>";  // 21 bytes: 1 tail byte
  const auto good = PlainPayload(9, content);
  const auto goodLength = static_cast<std::uint32_t>(good.size());
  const std::uint32_t sum = ByHandSum(content);

  // Changes one plain prefix byte but keeps the good checksum and length, so only the prefix check
  // can reject the file.
  auto withPrefixByte = [&](std::size_t index, unsigned char value) {
    auto payload = good;
    payload[index] = value;
    return HandMadeCfg(payload, sum, goodLength);
  };
  ByteBuffer wrongMagic = HandMadeCfg(good, sum, goodLength);
  // Index 3 is the last of the four magic bytes.
  wrongMagic[3] = 'v';
  const ByteBuffer full = HandMadeCfg(good, sum, goodLength);
  // Dropping the final byte leaves the length field pointing one byte past the end of the file.
  const ByteBuffer truncated(full.begin(), full.end() - 1);
  // Eleven bytes is one short of the 12-byte header, as opposed to an empty buffer.
  const ByteBuffer headerOnly(full.begin(), full.begin() + 11);
  // n = 9 claims the prefix, but the payload holds only 8 bytes.
  const ByteBuffer shortPayload = HandMadeCfg(PlainPayload(9, ""), 0, 8);
  // The first byte claims a 10-byte prefix while the payload holds only 9 bytes.
  const ByteBuffer tooLongPrefix = HandMadeCfg({10, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 9);

  struct Case {
    const char* name;
    ByteBuffer file;
    DecodeResult expected;
  };
  // Prefix lengths 7 and 16 fall just outside the 8-15 range the round-trip test covers; "prefix
  // end byte wrong" sets the last byte of the 9-byte prefix to 5 where n/2 = 4 is expected; a
  // 4-byte payload is under the 8-byte minimum prefix.
  const Case cases[] = {
      {"empty", {}, DecodeResult::kTooShort},
      {"shorter than header", headerOnly, DecodeResult::kTooShort},
      {"wrong magic", wrongMagic, DecodeResult::kBadMagic},
      {"length one past end", truncated, DecodeResult::kBadLength},
      {"length field huge", HandMadeCfg(good, sum, 0xFFFFFFFFu), DecodeResult::kBadLength},
      {"prefix 7", withPrefixByte(0, 7), DecodeResult::kBadPrefix},
      {"prefix 16", withPrefixByte(0, 16), DecodeResult::kBadPrefix},
      {"prefix end byte wrong", withPrefixByte(8, 5), DecodeResult::kBadPrefix},
      {"payload shorter than prefix", shortPayload, DecodeResult::kBadPrefix},
      {"prefix longer than payload", tooLongPrefix, DecodeResult::kBadPrefix},
      {"payload under 8 bytes", HandMadeCfg({8, 0, 0, 4}, 0, 4), DecodeResult::kBadPrefix},
      {"checksum off by one", HandMadeCfg(good, sum + 1, goodLength), DecodeResult::kBadChecksum},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Checking after both Decode and DecodeBuffer shows that no failure touches the output buffer.
    ByteBuffer out = {'k', 'e', 'e', 'p'};
    EXPECT_EQ(EncryptedFile::Decode(c.file.data(), c.file.size(), out), c.expected);
    EXPECT_FALSE(EncryptedFile::DecodeBuffer(c.file.data(), c.file.size(), out));
    EXPECT_EQ(AsString(out), "keep");
  }
  ByteBuffer out;
  // A null pointer with a nonzero size is reported as kNoData rather than as a length problem.
  EXPECT_EQ(EncryptedFile::Decode(nullptr, 100, out), DecodeResult::kNoData);
}

TEST(EncryptedFileTest, EmptyPayloadAndPrefixOnlyPayloadGiveEmptyContent) {
  ByteBuffer out = {'x'};
  // A zero-length payload is accepted with checksum 0, and so is a 15-byte prefix with no content
  // after it; both give empty output.
  const ByteBuffer noPayload = HandMadeCfg({}, 0, 0);
  ASSERT_TRUE(EncryptedFile::DecodeBuffer(noPayload.data(), noPayload.size(), out));
  EXPECT_TRUE(out.empty());
  out = {'x'};
  const ByteBuffer prefixOnly = HandMadeCfg(PlainPayload(15, ""), 0, 15);
  ASSERT_TRUE(EncryptedFile::DecodeBuffer(prefixOnly.data(), prefixOnly.size(), out));
  EXPECT_TRUE(out.empty());
}

TEST(EncryptedFileTest, ChecksumAddsLittleEndianWordsAndSkipsTail) {
  struct Case {
    std::vector<unsigned char> bytes;
    std::uint32_t sum;
  };
  // In the wrap case 0xFFFFFFFF + 2 = 0x100000001, which keeps 1; in the last case 0x10 + 0x20 +
  // 0x30 = 0x60 and the lone tail byte 7 is dropped.
  const Case cases[] = {
      {{}, 0},
      {{1, 2, 3}, 0},                             // tail only
      {{1, 2, 3, 4}, 0x04030201u},                // little-endian
      {{1, 0, 0, 0, 9, 9, 9}, 1},                 // 3-byte tail left out
      {{0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0}, 1},  // wraps modulo 2^32
      {{0x10, 0, 0, 0, 0x20, 0, 0, 0, 0x30, 0, 0, 0, 7}, 0x60},
  };
  for (const Case& c : cases)
    EXPECT_EQ(EncryptedFile::Checksum(c.bytes.data(), c.bytes.size()), c.sum);
}

TEST(EncryptedFileTest, TailBytesOutsideChecksumAreNotVerified) {
  // 6 content bytes: the last two are not summed, so flipping one still decodes.
  const std::string content = "ABCDEF";
  // The file is 12 header + 8 prefix + 6 content = 26 bytes, so back() is the content's last byte,
  // 'F' (0x46), which becomes 0x47 'G'.
  ByteBuffer file = Encipher(content, 8);
  file.back() ^= 0x01;
  ByteBuffer out;
  ASSERT_TRUE(EncryptedFile::DecodeBuffer(file.data(), file.size(), out));
  EXPECT_EQ(AsString(out), "ABCDEG");
  // A byte inside a summed word is caught.
  ByteBuffer damaged = Encipher(content, 8);
  // Offset 12 + 8 is the first content byte, part of the first summed word.
  damaged[12 + 8] ^= 0x01;
  EXPECT_EQ(EncryptedFile::Decode(damaged.data(), damaged.size(), out), DecodeResult::kBadChecksum);
}

TEST(EncryptedFileTest, EncodeDecodeRoundTripsEveryPrefixAndBlockBoundary) {
  std::string pool;
  // Multiplying by 37 and keeping the low byte gives a varied byte sequence, including non-ASCII
  // values, for the content.
  for (int i = 0; i < 80; ++i) pool.push_back(static_cast<char>((i * 37) & 0xFF));
  for (std::size_t prefix = 8; prefix <= 15; ++prefix) {
    // The lengths straddle both the 4-byte checksum word and the 16-byte key block, and each
    // prefix length from 8 to 15 moves where the content starts inside a block.
    for (std::size_t length : {0, 1, 3, 4, 7, 8, 16 - 8, 16 - 15, 16, 17, 31, 32, 33, 80}) {
      SCOPED_TRACE(testing::Message() << "prefix " << prefix << " length " << length);
      const std::string content = pool.substr(0, length);
      const ByteBuffer file = Encipher(content, prefix);
      // The image size is exactly header, prefix and content, so the encoder adds no padding.
      ASSERT_EQ(file.size(), 12 + prefix + length);
      ByteBuffer out;
      ASSERT_TRUE(EncryptedFile::DecodeBuffer(file.data(), file.size(), out));
      EXPECT_EQ(AsString(out), content);
    }
  }
  ByteBuffer out;
  const unsigned char filler[16] = {};
  // The encoder refuses the same out-of-range prefix lengths, 7 and 16, that the decoder rejects.
  EXPECT_FALSE(EncryptedFile::EncodeBuffer("x", 1, filler, 7, out));
  EXPECT_FALSE(EncryptedFile::EncodeBuffer("x", 1, filler, 16, out));
}

TEST(EncryptedFileTest, ReadFileReadsPlainOrEnciphered) {
  const auto dir = configtest::FreshDir("readfile");
  configtest::WriteText(dir / "plain.xml", "<r/>");
  configtest::WriteBytes(dir / "sealed.cfg", Encipher("<sealed/>"));
  configtest::WriteText(dir / "empty.cfg", "");

  ByteBuffer out;
  EXPECT_TRUE(EncryptedFile::ReadFile(configtest::Wide(dir / "plain.xml"), out, false));
  EXPECT_EQ(AsString(out), "<r/>");
  EXPECT_TRUE(EncryptedFile::ReadFile(configtest::Wide(dir / "sealed.cfg"), out, true));
  EXPECT_EQ(AsString(out), "<sealed/>");

  out = {'k'};
  // Asking for enciphered reading of a plain file fails, since it has no valid header, and neither
  // it nor the empty, missing, directory and empty-path cases below change "k".
  EXPECT_FALSE(EncryptedFile::ReadFile(configtest::Wide(dir / "plain.xml"), out, true));
  EXPECT_FALSE(EncryptedFile::ReadFile(configtest::Wide(dir / "empty.cfg"), out, true));
  EXPECT_FALSE(EncryptedFile::ReadFile(configtest::Wide(dir / "missing.cfg"), out, true));
  EXPECT_FALSE(EncryptedFile::ReadFile(configtest::Wide(dir), out, false));  // a directory
  EXPECT_FALSE(EncryptedFile::ReadFile(u"", out, false));
  EXPECT_EQ(AsString(out), "k");

  // Windows separators in the path name the same file.
  std::u16string backslashed = configtest::Wide(dir) + u"\\plain.xml";
  EXPECT_TRUE(ReadFileToBuffer(backslashed, out));
  EXPECT_EQ(AsString(out), "<r/>");
}

TEST(EncryptedFileTest, OpenFailureIsLoggedWithCodeAttributesAndExistence) {
  const auto dir = configtest::FreshDir("openfail");
  // Warning level is enough for open failures to reach the important log whose path is taken here.
  ASSERT_TRUE(Tracer::Initialize(kTraceWarning, false));
  const std::string logPath = Tracer::ImportantLogPath();
  const struct {
    std::filesystem::path path;
    const char* tail;
  } cases[] = {
      {dir / "missing.cfg", ",code = 2,attr = ffffffff,exist = 0"},
      {dir / "nodir" / "missing.cfg", ",code = 3,attr = ffffffff,exist = 0"},
      {dir, ",code = 5,attr = 00000010,exist = 1"},
  };
  ByteBuffer out;
  for (const auto& c : cases) EXPECT_FALSE(ReadFileToBuffer(configtest::Wide(c.path), out));
  // Tracing is reset before the log is read; removing the file afterwards keeps a later run from
  // matching these lines.
  Tracer::Initialize(0, false);

  const std::string log = testsupport::ReadFile(logPath);
  std::filesystem::remove(logPath);
  for (const auto& c : cases)
    EXPECT_NE(log.find("open failed," + c.path.string() + c.tail), std::string::npos) << log;
}
