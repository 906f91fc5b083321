// The packet that carries node events between processes, and its scrambling.
//
// Packet: u32 full length L (before trailing zero bytes were dropped), u32
// scrambled length E, then E bytes: a random prefix of p bytes and the data
// without its trailing zeros, XORed with a fixed 14-byte key. The key is part
// of the wire format shared with peer processes: it hides the payload from a
// casual look; it protects nothing.
//
// Stateless; any thread may call these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Win32.h"

struct PacketHeader {
  std::uint32_t fullLength;       // L
  std::uint32_t scrambledLength;  // E
};
static_assert(sizeof(PacketHeader) == 8);
static_assert(offsetof(PacketHeader, fullLength) == 0);
static_assert(offsetof(PacketHeader, scrambledLength) == 4);

// A receiver refuses packets of this many bytes or more.
constexpr DWORD kPacketLimit = 15000;
constexpr std::size_t kScrambleKeySize = 14;
extern const std::uint8_t kScrambleKey[kScrambleKeySize];

namespace PacketCodec {

// Length without trailing zero bytes, never below 1.
DWORD TrimmedLength(const void* data, DWORD length);

// Scrambles 'length' bytes into 'output' (room for length + 16); returns E.
// With a null output only the room needed is returned.
DWORD Scramble(const std::uint8_t* input, DWORD length, std::uint8_t* output);

// Returns the data length D of a scrambled block, or 0 when it does not
// decode. 'output' (when given and holding 'outputSize' >= D bytes) receives
// the data.
DWORD Unscramble(const std::uint8_t* block, DWORD length, std::uint8_t* output, DWORD outputSize);

// Trims, scrambles and frames 'length' bytes (length > 0).
std::vector<std::uint8_t> BuildPacket(const void* data, DWORD length, DWORD* trimmed);

// Checks and unscrambles a received packet into 'data' (L bytes, the dropped
// zeros restored). Logs and returns false for anything malformed.
bool ParsePacket(const std::uint8_t* packet, DWORD length, DWORD port,
                 std::vector<std::uint8_t>* data);

}  // namespace PacketCodec
