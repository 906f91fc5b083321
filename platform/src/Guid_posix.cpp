/*
 * Implements CoCreateGuid. It fills 16 bytes from getrandom and falls back to std::random_device,
 * rewriting all 16 bytes, when getrandom comes up short. It then stamps the version-4 and variant
 * bits and packs the bytes big-endian into the GUID fields.
 */
#include <sys/random.h>

#include <random>

#include "Process.h"

// A random (version 4) GUID from the kernel's random source.
LONG CoCreateGuid(GUID* guid) {
  if (!guid) return static_cast<LONG>(0x80070057u);  // E_INVALIDARG
  unsigned char bytes[16];
  size_t filled = 0;
  while (filled < sizeof bytes) {
    const ssize_t got = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (got <= 0) break;
    filled += static_cast<size_t>(got);
  }
  if (filled < sizeof bytes) {
    std::random_device device;
    for (auto& byte : bytes) byte = static_cast<unsigned char>(device());
  }
  // The high nibble of byte 6 becomes 4 (the version), and the top two bits of byte 8 become
  // binary 10 (the variant).
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
  guid->Data1 = static_cast<std::uint32_t>(bytes[0]) << 24 |
                static_cast<std::uint32_t>(bytes[1]) << 16 |
                static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
  guid->Data2 = static_cast<std::uint16_t>(bytes[4] << 8 | bytes[5]);
  guid->Data3 = static_cast<std::uint16_t>(bytes[6] << 8 | bytes[7]);
  for (int i = 0; i < 8; ++i) guid->Data4[i] = bytes[8 + i];
  return 0;
}
