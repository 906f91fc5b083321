/*
 * Frames node events for other processes. BuildPacket drops trailing zero bytes, then Scramble
 * puts a random-length prefix in front, whose first and last bytes let the receiver find it, and
 * XORs everything with the shared key. ParsePacket reverses this: it checks the framing and the
 * prefix before decoding any bytes, and restores the dropped zeros by zero-filling to the full
 * length. Prefix sizes and bytes come from std::rand, so they follow whatever seed the process
 * set.
 */
#include "IPCChannel.h"

#include <cstdlib>
#include <cstring>

#include "SharedDataUtil.h"
#include "Tracer.h"

const std::uint8_t kScrambleKey[kScrambleKeySize] = {0x3C, 0x9A, 0x07, 0xE1, 0x5B, 0x62, 0xD4,
                                                     0xF8, 0xA1, 0x09, 0x3E, 0x7B, 0xC6, 0x50};

namespace PacketCodec {

namespace {

// Prefix sizes: under 16 bytes gives 3 to 5, under 64 gives 6 to 9, otherwise 8 to 15. The
// largest, 15, is why length + 16 bytes are reserved.
DWORD PrefixLength(DWORD length) {
  if (length < 16) return static_cast<DWORD>(std::rand() % 3 + 3);
  if (length < 64) return static_cast<DWORD>((std::rand() & 3) + 6);
  return static_cast<DWORD>((std::rand() & 7) + 8);
}

}  // namespace

DWORD TrimmedLength(const void* data, DWORD length) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  // A data event ends in thousands of zero bytes: skip them a word at a time.
  while (length > sizeof(std::uint64_t)) {
    std::uint64_t word;
    std::memcpy(&word, bytes + length - sizeof word, sizeof word);
    if (word != 0) break;
    length -= sizeof word;
  }
  while (length > 1 && bytes[length - 1] == 0) --length;
  return length;
}

DWORD Scramble(const std::uint8_t* input, DWORD length, std::uint8_t* output) {
  if (output == nullptr) return length + 16;
  if (length == 0) return 0;
  const DWORD prefix = PrefixLength(length);
  for (DWORD i = 0; i < prefix; ++i) output[i] = static_cast<std::uint8_t>(std::rand() & 0xFF);
  // The first byte records the prefix length and the last prefix byte holds half of it (p = 5
  // stores 5 and 2); the bytes between stay random.
  output[0] = static_cast<std::uint8_t>(prefix);
  output[prefix - 1] = static_cast<std::uint8_t>(prefix / 2);
  std::memcpy(output + prefix, input, length);
  const DWORD total = prefix + length;
  // The key index runs over the whole output, prefix included, so the receiver XORs by the same
  // positions.
  for (DWORD j = 0; j < total; ++j) output[j] ^= kScrambleKey[j % kScrambleKeySize];
  return total;
}

DWORD Unscramble(const std::uint8_t* block, DWORD length, std::uint8_t* output, DWORD outputSize) {
  if (block == nullptr || length < 2) return 0;
  const DWORD prefix = block[0] ^ kScrambleKey[0];
  // p must lie inside the block. p = 1 also fails the next check, because its check byte is the
  // first byte itself, which decodes to 1, while 1 / 2 is 0.
  if (prefix < 1 || prefix > length) return 0;
  const DWORD check = block[prefix - 1] ^ kScrambleKey[(prefix - 1) % kScrambleKeySize];
  if (check != prefix / 2) return 0;
  // A block that is all prefix yields 0, the same result as a failed decode.
  const DWORD dataLength = length - prefix;
  // Without a large enough output only D is returned, which lets a caller size its buffer first.
  if (output == nullptr || outputSize < dataLength) return dataLength;
  for (DWORD i = 0; i < dataLength; ++i) {
    output[i] = block[prefix + i] ^ kScrambleKey[(prefix + i) % kScrambleKeySize];
  }
  return dataLength;
}

std::vector<std::uint8_t> BuildPacket(const void* data, DWORD length, DWORD* trimmed) {
  const DWORD kept = TrimmedLength(data, length);
  // Sized for the largest prefix plus 8 spare bytes, then cut to the real E below.
  std::vector<std::uint8_t> packet(sizeof(PacketHeader) + Scramble(nullptr, kept, nullptr) + 8);
  const DWORD scrambled =
      Scramble(static_cast<const std::uint8_t*>(data), kept, packet.data() + sizeof(PacketHeader));
  // The header carries the untrimmed length so the receiver can restore the zeros.
  const PacketHeader header{length, scrambled};
  std::memcpy(packet.data(), &header, sizeof header);
  packet.resize(sizeof(PacketHeader) + scrambled);
  if (trimmed != nullptr) *trimmed = kept;
  return packet;
}

bool ParsePacket(const std::uint8_t* packet, DWORD length, DWORD port,
                 std::vector<std::uint8_t>* data) {
  if (packet == nullptr || length < sizeof(PacketHeader)) {
    LOG_ERROR("[!IPC-CRT-OMRD!] Invalid Data Pointer,%08x,%u\n", PointerBits(packet), length);
    return false;
  }
  // Copied out because the packet bytes need not be aligned. In the check below, E plus the header
  // must equal the packet length exactly, and the sum is taken in 64 bits so a huge E cannot wrap.
  PacketHeader header;
  std::memcpy(&header, packet, sizeof header);
  LOG_DEBUG("[!IPCCR-OMRD!] (%u,%u,%u),port = %u\n", length, header.fullLength,
            header.scrambledLength, port);
  // The full length only sizes the zero fill; a peer cannot make us
  // allocate more than an event can hold.
  if (static_cast<std::uint64_t>(header.scrambledLength) + sizeof(PacketHeader) != length ||
      header.fullLength > kPacketLimit) {
    LOG_ERROR("[!IPC-CRT-OMRD!] Invalid Data,%u,%u,%u", length, header.fullLength,
              header.scrambledLength);
    return false;
  }
  const std::uint8_t* block = packet + sizeof(PacketHeader);
  // This first pass decodes nothing: it only checks the prefix and yields D.
  const DWORD decoded = Unscramble(block, header.scrambledLength, nullptr, 0);
  // D must fit within L; e.g. L = 100 with 20 zeros dropped gives D = 80.
  if (decoded == 0 || decoded > header.fullLength) {
    LOG_ERROR("[!IPC-CRT-OMRD!] Decrypt Failed,%u,%u,%u\n", decoded, header.fullLength,
              header.scrambledLength);
    return false;
  }
  // Zero-filled to L bytes first, so once the D decoded bytes overwrite the front, the dropped
  // zeros are back in place.
  data->assign(header.fullLength, 0);
  Unscramble(block, header.scrambledLength, data->data(), header.fullLength);
  return true;
}

}  // namespace PacketCodec
